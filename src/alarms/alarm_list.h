#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVector>
#include <functional>

namespace rw {

// One row of the current alarm list.
struct TAlarmMessage
{
    QString MsgType;
    QString Device;
    QString MsgDescription;
    QString Happen_T;
};

// The current alarm list: rows in arrival order, shown by a list view.
class AlarmList : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit AlarmList(QObject *parent = nullptr);

    // The one way to add a row.
    void AddAlarm(const QString &msgType, const QString &device, const QString &msgDescription,
                  const QString &happenT);
    void clear();
    int count() const { return int(m_rows.size()); }
    const TAlarmMessage &at(int row) const { return m_rows.at(row); }
    const QVector<TAlarmMessage> &rows() const { return m_rows; }

    // Called after every row is added (the main window processes pending
    // events there so that a burst of alarms keeps the window alive).
    void setAfterAdd(std::function<void()> hook) { m_afterAdd = std::move(hook); }

    void setColumnTitles(const QStringList &titles);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVector<TAlarmMessage> m_rows;
    QStringList m_titles;
    std::function<void()> m_afterAdd;
};

} // namespace rw
