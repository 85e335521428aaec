#include "alarms/alarm_list.h"

namespace rw {

AlarmList::AlarmList(QObject *parent)
    : QAbstractTableModel(parent), m_titles{QStringLiteral("消息类型"), QStringLiteral("关联设备"),
                                            QStringLiteral("消息描述"), QStringLiteral("发生时间")}
{
}

void AlarmList::AddAlarm(const QString &msgType, const QString &device, const QString &msgDescription,
                         const QString &happenT)
{
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.push_back({msgType, device, msgDescription, happenT});
    endInsertRows();
    if (m_afterAdd)
        m_afterAdd();
}

void AlarmList::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void AlarmList::setColumnTitles(const QStringList &titles)
{
    m_titles = titles;
    while (m_titles.size() < 4)
        m_titles.push_back(QString());
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, 3);
}

int AlarmList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int AlarmList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant AlarmList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || role != Qt::DisplayRole)
        return {};
    const TAlarmMessage &m = m_rows.at(index.row());
    switch (index.column()) {
    case 0:
        return m.MsgType;
    case 1:
        return m.Device;
    case 2:
        return m.MsgDescription;
    case 3:
        return m.Happen_T;
    }
    return {};
}

QVariant AlarmList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_titles.size())
        return m_titles.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace rw
