/*
 * Keeps the current alarm rows in a vector in arrival order, each stamped with a rising seq, and
 * shows them through a four-column table model. AddAlarm appends a row, then either publishes at
 * once or starts a single-shot timer, so views hear of new rows at most every ViewUpdateMs.
 * m_published counts the rows the views know about, and rowCount and data read only up to it.
 * AddAlarm also posts one AlarmNotifyEvent at a time to the notify target, and the event's
 * destructor clears the pending flag. removeSeqRange and clear keep m_published in step with the
 * rows, while the free functions format row times and serve the clear and test menus.
 */
#include "alarms/alarm_list.h"

#include "common/console_message.h"
#include "common/services.h"
#include "i18n/message_catalog.h"

#include <QCoreApplication>
#include <QLocale>
#include <algorithm>

namespace rw {

// The console message 3333 that AddAlarm posts. Qt deletes a posted event
// once it has been delivered (or dropped with its receiver); from then on the
// next row may post again.
class AlarmNotifyEvent : public ConsoleMessageEvent
{
public:
    // m_list is a QPointer, so the destructor does nothing when the list is destroyed before the
    // event is delivered or dropped.
    explicit AlarmNotifyEvent(AlarmList *list) : ConsoleMessageEvent(3333, 0), m_list(list) {}
    ~AlarmNotifyEvent() override
    {
        // Clearing the flag only when the event is gone is what keeps at most one notify event
        // pending; AddAlarm posts again only after this runs.
        if (m_list)
            m_list->m_notifyPending = false;
    }

private:
    QPointer<AlarmList> m_list;
};

AlarmList::AlarmList(QObject *parent)
    : QAbstractTableModel(parent), m_titles{QStringLiteral("消息类型"), QStringLiteral("关联设备"),
                                            QStringLiteral("消息描述"), QStringLiteral("发生时间")}
{
    m_publishTimer.setSingleShot(true);
    connect(&m_publishTimer, &QTimer::timeout, this, &AlarmList::publishRows);
}

AlarmList::~AlarmList() = default;

const char *AlarmTypeName(AlarmType type)
{
    switch (type) {
    case AlarmType::Other:
        return "other";
    case AlarmType::IpRepeat:
        return "ip_repeat";
    case AlarmType::MacRepeat:
        return "mac_repeat";
    case AlarmType::PortMessage:
        return "port_message";
    case AlarmType::IoAlarm:
        return "io";
    case AlarmType::RingPort:
        return "ring_port";
    case AlarmType::Port:
        return "port";
    case AlarmType::Power:
        return "power";
    case AlarmType::NewDevice:
        return "new_device";
    case AlarmType::AddressConflict:
        return "address_conflict";
    case AlarmType::Notice:
        return "notice";
    }
    return "other";
}

void AlarmList::AddAlarm(AlarmType type, const QString &msgType, const QString &device,
                         const QString &msgDescription, const QDateTime &at, AlarmTimeForm form)
{
    m_rows.push_back({m_nextSeq++, at, type, form, msgType, device, msgDescription});
    if (!m_publishTimer.isActive()) {
        // An invalid m_sincePublish, before any publish, counts as a full interval, so the first
        // row publishes at once. Example: a last publish 15 ms ago starts a 25 ms timer, while 50
        // ms ago publishes now.
        const qint64 since = m_sincePublish.isValid() ? m_sincePublish.elapsed() : ViewUpdateMs;
        if (since >= ViewUpdateMs)
            publishRows();
        else
            m_publishTimer.start(int(ViewUpdateMs - since));
    }
    // rowAdded fires for every row whether or not the views have been told of it yet.
    Q_EMIT rowAdded(m_rows.back());
    if (m_notifyTarget && !m_notifyPending) {
        m_notifyPending = true;
        QCoreApplication::postEvent(m_notifyTarget, new AlarmNotifyEvent(this));
    }
    if (m_afterAdd)
        m_afterAdd();
}

void AlarmList::publishRows()
{
    // The interval clock restarts even when there is nothing new, so an AddAlarm right after waits
    // out ViewUpdateMs.
    m_publishTimer.stop();
    m_sincePublish.start();
    const int total = int(m_rows.size());
    if (m_published >= total)
        return;
    beginInsertRows({}, m_published, total - 1);
    m_published = total;
    endInsertRows();
}

void AlarmList::clear()
{
    m_publishTimer.stop();
    beginResetModel();
    m_rows.clear();
    m_published = 0;
    endResetModel();
    Q_EMIT cleared();
}

int AlarmList::removeSeqRange(quint64 first, quint64 last)
{
    if (last < first)
        return 0;
    // Both binary searches need m_rows in ascending seq, which holds because AddAlarm appends with
    // m_nextSeq++ and removal keeps order. Example: seqs 5 to 9 with the range [3, 6] remove 5 and
    // 6.
    const auto from = std::lower_bound(m_rows.cbegin(), m_rows.cend(), first,
                                       [](const TAlarmMessage &r, quint64 seq) { return r.seq < seq; });
    const auto to = std::upper_bound(from, m_rows.cend(), last,
                                     [](quint64 seq, const TAlarmMessage &r) { return seq < r.seq; });
    const int begin = int(from - m_rows.cbegin());
    const int n = int(to - from);
    if (n <= 0)
        return 0;
    // Publishing first makes every row in the range one the views already know, so beginRemoveRows
    // names real view rows and m_published -= n cannot go wrong.
    publishRows();
    beginRemoveRows({}, begin, begin + n - 1);
    m_rows.remove(begin, n);
    m_published -= n;
    endRemoveRows();
    return n;
}

void AlarmList::setColumnTitles(const QStringList &titles)
{
    m_titles = titles;
    // Padding to four titles keeps headerData answering every column; extra titles are kept, but
    // only sections 0 to 3 are announced.
    while (m_titles.size() < 4)
        m_titles.push_back(QString());
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, 3);
}

int AlarmList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_published;
}

int AlarmList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant AlarmList::data(const QModelIndex &index, int role) const
{
    // Rows added but not yet published stay invisible here, matching rowCount.
    if (!index.isValid() || index.row() >= m_published || role != Qt::DisplayRole)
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
        return timeText(m);
    }
    return {};
}

QVariant AlarmList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_titles.size())
        return m_titles.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool AlarmList::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) || section < 0 ||
        section >= m_titles.size())
        return false;
    m_titles[section] = value.toString();
    Q_EMIT headerDataChanged(Qt::Horizontal, section, section);
    return true;
}

QString AlarmTimeText(const QDateTime &t, const QString &format, const QLocale &locale)
{
    if (!format.isEmpty())
        return t.toString(format);
    // The locale's long time form, without the time zone it may carry.
    QString timeFormat;
    bool quoted = false;
    // Copies the long time format except each unquoted 't' (the time zone); the quote characters
    // themselves are copied, so quoted literals stay intact. Example: "h:mm:ss t" becomes "h:mm:ss
    // ", which simplified() trims.
    for (const QChar c : locale.timeFormat(QLocale::LongFormat)) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c != QLatin1Char('t'))
            timeFormat += c;
    }
    return locale.toString(t.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(t.time(), timeFormat.simplified());
}

QString AlarmRowTimeText(const TAlarmMessage &row, const QString &format, const QLocale &locale)
{
    switch (row.form) {
    case AlarmTimeForm::Console:
        return AlarmTimeText(row.at, format, locale);
    case AlarmTimeForm::System:
        return AlarmTimeText(row.at, QString(), locale);
    case AlarmTimeForm::Fixed:
        break;
    }
    // The Fixed form ends here and uses DefaultAlarmTimeFormat whatever the list's format or
    // locale.
    return row.at.toString(DefaultAlarmTimeFormat());
}

QString AlarmList::timeText(const TAlarmMessage &row) const
{
    return AlarmRowTimeText(row, m_timeFormat, m_locale);
}

bool ClearAlarms(AlarmList &list, MessageService &messages, const MessageCatalog &catalog)
{
    if (list.count() == 0)
        return false;
    if (!messages.standardConfirmation(catalog.GetMsgText("N_ConfirmDelAlarm")))
        return false;
    list.clear();
    return true;
}

int TestAlarmCount(const QString &memoText)
{
    if (memoText.isEmpty())
        return 1000;
    bool ok = false;
    // Only the first line of the memo counts; a number is clamped, so "300000" gives
    // kMaxTestAlarms and "-5" gives 0.
    const int n = memoText.section(QLatin1Char('\n'), 0, 0).toInt(&ok);
    return ok ? std::clamp(n, 0, kMaxTestAlarms) : 5000;
}

void AddTestAlarms(AlarmList &list, int n, const Clock &clock)
{
    // The clock is read once per row, so the rows of a long fill may carry different times.
    for (int i = 1; i <= n; ++i) {
        const QString dev = QStringLiteral("Dev_") + QString::number(i);
        list.AddAlarm(AlarmType::Other, QStringLiteral("Test_ADD"), dev, dev, clock.now(), AlarmTimeForm::Fixed);
    }
}

} // namespace rw
