#pragma once

// The alarm log in the database: the table msgInfo (Id, MsgType, Device,
// MsgDescription, Happen_T, Console). Happen_T is stored as "yyyy-MM-dd
// HH:mm:ss" local time, so text order is time order and a range is an index
// range. Console names the console that saved the row (a shared log holds
// the rows of several); rows of older files have none.
//
// The SQL here is what both database drivers speak; what differs between
// them comes from the data module's StoreDriver.
//
// Every statement binds what the operator typed as parameters; nothing the
// operator or a device sends becomes part of a statement's text.

#include "alarms/alarm_list.h"
#include "storage/untDM.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace rw {

// The stored form of a time.
inline const QString &StoredTimeFormat()
{
    static const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    return format;
}

// A Happen_T text of the alarm list as a date and time: the alarm time format
// in use, the default one, or the system's default forms (short and long
// date with the long time). Invalid when it is none of them.
QDateTime ParseHappenT(const QString &text, const QString &alarmTimeFormat = DefaultAlarmTimeFormat());

// One stored row.
struct StoredAlarm
{
    qint64 Id = 0;
    QString MsgType;
    QString Device;
    QString MsgDescription;
    QString Happen_T;
    QString Console;
};

// What the query looks for. Empty members do not filter.
struct AlarmFilter
{
    QString from;         // Happen_T >= from ("yyyy-MM-dd HH:mm:ss")
    QString to;           // Happen_T <= to
    QString devicePrefix; // Device starts with this text
    QString typeText;     // MsgType contains this text
    QString console;      // Console is exactly this name
    QString device;       // Device is exactly this address (one chosen from a list)
};

// The query dialog's range: dates and the times of its lists ("HH:mm:ss").
// Refused (nullopt) when the end date is before the start date, or on the
// same day the start time text is after the end time text. Both bounds are
// included.
std::optional<AlarmFilter> QueryRange(const QDate &startDate, const QString &startTime, const QDate &endDate,
                                      const QString &endTime);

class AlarmStore
{
public:
    static constexpr int kDeleteBatch = 100;

    // Rows this store saves carry consoleName (cut to 64 characters).
    explicit AlarmStore(TfrmDM &dm, QString consoleName = QString());

    // What the table needs before anything else touches it: the Id and
    // Console columns of older files and the indexes. Throws DatabaseError.
    void prepareTable();

    // Appends rows to msgInfo in one transaction: all of them or, when
    // anything fails, none. afterRow(i) runs after row i is written (the
    // window repaints and takes new alarms there). Each row's time is
    // written in the stored form from its value. Throws DatabaseError with
    // the reason; a row without a valid time is such a failure. When the
    // connection is gone (a server restarting), it is closed and the next
    // call connects again.
    void insert(const QVector<TAlarmMessage> &rows, const std::function<void(int)> &afterRow = {});

    // The rows matching the filter, oldest first (Happen_T, then Id).
    std::vector<StoredAlarm> query(const AlarmFilter &filter) const;
    // The same rows handed one at a time as they are read, none kept.
    void forEach(const AlarmFilter &filter, const std::function<void(const StoredAlarm &)> &row) const;
    // The same again as UTF-8 texts, straight from the database where it
    // can (SQLite): Id, MsgType, Device, MsgDescription, Happen_T, Console.
    // The views hold only during the call. For listing big logs.
    using Utf8Row = std::array<QByteArrayView, 6>;
    void forEachUtf8(const AlarmFilter &filter, const std::function<void(const Utf8Row &)> &row) const;
    // The distinct message types in the table, in the order the database
    // gives them.
    QStringList distinctTypes() const;
    // The distinct console names, sorted.
    QStringList distinctConsoles() const;
    // Deletes the rows with these ids, kDeleteBatch per transaction;
    // afterBatch(deleted so far) runs after each commit. Returns the number
    // deleted. Throws DatabaseError; the batches committed before stay deleted.
    int remove(const std::vector<qint64> &ids, const std::function<void(int)> &afterBatch = {});
    // Appends stored rows (an import) in one transaction; their Id is new,
    // a row without a Console gets this store's name. Happen_T must be a
    // time in the stored form or one ParseHappenT takes.
    void import(const std::vector<StoredAlarm> &rows);

    // The statement query() runs and its bound values, for tests and for
    // comparing with the database's own shell.
    QString statement(const AlarmFilter &filter, QVariantList *values) const;

    const QString &consoleName() const { return m_console; }
    TfrmDM &dataModule() const { return m_dm; }

private:
    template <typename Body> void inTransaction(Body &&body) const;

    TfrmDM &m_dm;
    QString m_console;
};

// LIKE pattern text with the wildcards of the text itself escaped ('!').
QString EscapeLike(const QString &text);

} // namespace rw
