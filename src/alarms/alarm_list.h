#pragma once

#include "alarms/alarm_type.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QString>
#include <QVector>
#include <functional>

namespace rw {

class Clock;
class MessageCatalog;
class MessageService;

// The default alarm time format: year, month, day, hour, minute, second.
inline const QString &DefaultAlarmTimeFormat()
{
    static const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    return format;
}

// How a row's time is shown: in the console's alarm time format (set from
// the language at start), in the system's default form whatever the
// language (the duplicate check's rows), or always "yyyy-MM-dd HH:mm:ss"
// (the test fill).
enum class AlarmTimeForm : quint8 { Console, System, Fixed };

// One row of the current alarm list. The time is a value; it becomes text
// only for display (AlarmList::timeText) and in the stored form
// ("yyyy-MM-dd HH:mm:ss") when it is saved.
struct TAlarmMessage
{
    quint64 seq = 0; // rises by one per row for the console's lifetime
    QDateTime at;
    AlarmType type = AlarmType::Other;
    AlarmTimeForm form = AlarmTimeForm::Console;
    QString MsgType;
    QString Device;
    QString MsgDescription;
};

// The current alarm list: rows in arrival order (newest last), shown by the
// main window's list view ListView1 with the columns "消息类型", "关联设备",
// "消息描述", "发生时间". Saving reads the rows from here and removes the
// ones it saved, by their sequence numbers; the alarm journal keeps a copy
// of every row until then (rowAdded, cleared).
//
// count(), at() and rows() always give every row. The views learn of new
// rows at most every ViewUpdateMs (a first row after a quiet spell at once),
// so that a burst of thousands of alarms is painted a few times a second
// rather than once per row; rowCount() is what the views have been told.
class AlarmList : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int ViewUpdateMs = 40;

    explicit AlarmList(QObject *parent = nullptr);
    ~AlarmList() override;

    // The one way to add a row: appends it, then posts the notify target (the
    // main window) the console message with WParam 3333 so that the row is
    // painted even inside a long handler. One such message is pending at a
    // time: rows added before it is handled share it.
    void AddAlarm(AlarmType type, const QString &msgType, const QString &device, const QString &msgDescription,
                  const QDateTime &at, AlarmTimeForm form = AlarmTimeForm::Console);
    // The time of a row as the list shows it.
    QString timeText(const TAlarmMessage &row) const;
    // The console's alarm time format (empty: the system's default form);
    // read at start from the language.
    void setTimeFormat(const QString &format) { m_timeFormat = format; }
    const QString &timeFormat() const { return m_timeFormat; }
    // Whose default form "the system's" is (the system's locale unless set).
    void setLocale(const QLocale &locale) { m_locale = locale; }
    const QLocale &locale() const { return m_locale; }
    // The sequence number the next row gets.
    quint64 nextSeq() const { return m_nextSeq; }
    void clear();
    // Removes the rows whose seq lies in [first, last], whatever else
    // happened to the list meanwhile: a save removes what it saved and keeps
    // the rows that arrived since (rows are in seq order, so they form one
    // block). Returns the number removed.
    int removeSeqRange(quint64 first, quint64 last);
    int count() const { return int(m_rows.size()); }
    const TAlarmMessage &at(int row) const { return m_rows.at(row); }
    const QVector<TAlarmMessage> &rows() const { return m_rows; }

    // Tells the views about every row added so far (the timer does it by itself).
    void publishRows();

    // Where AddAlarm posts its console message; none by default.
    void setNotifyTarget(QObject *target) { m_notifyTarget = target; }
    // Called after every row is added.
    void setAfterAdd(std::function<void()> hook) { m_afterAdd = std::move(hook); }
    const std::function<void()> &afterAdd() const { return m_afterAdd; }

    void setColumnTitles(const QStringList &titles);
    QStringList columnTitles() const { return m_titles; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Column titles can be set (the translators do).
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

Q_SIGNALS:
    // A row was appended (before the afterAdd hook runs).
    void rowAdded(const rw::TAlarmMessage &row);
    // Every row was removed unsaved (clear()).
    void cleared();

private:
    friend class AlarmNotifyEvent;
    QVector<TAlarmMessage> m_rows;
    quint64 m_nextSeq = 1;
    QString m_timeFormat = DefaultAlarmTimeFormat();
    QLocale m_locale = QLocale::system();
    int m_published = 0; // rows the views know about
    QElapsedTimer m_sincePublish;
    QTimer m_publishTimer;
    QStringList m_titles;
    QPointer<QObject> m_notifyTarget;
    bool m_notifyPending = false;
    std::function<void()> m_afterAdd;
};

// A time as alarm rows show it: in the alarm time format, or, when that is
// empty, in the locale's default form (short date and long time, without a
// time zone); the system's locale unless another is given.
QString AlarmTimeText(const QDateTime &t, const QString &format, const QLocale &locale = QLocale::system());
// A row's time as a list with this time format and locale shows it.
QString AlarmRowTimeText(const TAlarmMessage &row, const QString &format, const QLocale &locale);

// The alarm popup menu's "清除告警消息": when there are rows, asks
// N_ConfirmDelAlarm (Yes/No) and on Yes removes them all. Nothing is stored
// or logged. Returns whether the rows were removed.
bool ClearAlarms(AlarmList &list, MessageService &messages, const MessageCatalog &catalog);

// The number of rows the test menu's "添加告警信息" adds: the first line of
// the test memo as an integer (0 to kMaxTestAlarms), 5000 when it is not one,
// 1000 for an empty memo.
inline constexpr int kMaxTestAlarms = 200000;
int TestAlarmCount(const QString &memoText);
// Adds n rows "Test_ADD", "Dev_<i>", "Dev_<i>", shown as "yyyy-MM-dd HH:mm:ss"
// (i counted from 1).
void AddTestAlarms(AlarmList &list, int n, const Clock &clock);

} // namespace rw
