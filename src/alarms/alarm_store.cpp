/*
 * Reads and writes the msgInfo alarm table through the data module's connection. Every public
 * operation except prepareTable runs inside inTransaction, which opens the connection, commits or
 * rolls back, and on a DatabaseError lets the data module drop a lost connection so the next call
 * reconnects. Inserts and imports share insertRows, which batches rows into multi-row statements.
 * Times become the stored "yyyy-MM-dd HH:mm:ss" text either straight from row values or, for
 * imported text, through StoredTimes and ParseHappenT. Queries are built by statement() and read
 * either as StoredAlarm values or, on SQLite, as raw UTF-8 views, and removal runs one transaction
 * per batch of ids.
 */
#include "alarms/alarm_store.h"

#include <QSqlDriver>
#include <sqlite3.h>

#include <QHash>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

namespace rw {

namespace {

// Falls back to a fixed text so a thrown DatabaseError never carries an empty reason.
QString failure(const QSqlQuery &q)
{
    const QString text = q.lastError().text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

QString failure(const QSqlDatabase &db)
{
    const QString text = db.lastError().text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

// "yyyy-MM-dd HH:mm:ss" read by hand: QDateTime's parser asks the time zone
// rules (a stat of /etc/localtime) for every text, which made a save of
// 100 000 rows take seconds. A time in a daylight-saving gap is kept too.
bool IsStoredForm(const QString &t)
{
    // The fixed layout is checked position by position: dashes at 4 and 7, a space at 10, colons
    // at 13 and 16, and digits elsewhere. The numbers must then form a real date and time, so a
    // text with month 13 passes the layout but is refused.
    if (t.size() != 19)
        return false;
    for (int i = 0; i < 19; ++i) {
        const QChar c = t.at(i);
        const bool ok = i == 4 || i == 7   ? c == QLatin1Char('-')
                        : i == 10          ? c == QLatin1Char(' ')
                        : i == 13 || i == 16 ? c == QLatin1Char(':')
                                             : c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!ok)
            return false;
    }
    const auto num = [&t](int at, int n) { return QStringView(t).mid(at, n).toInt(); };
    return QDate(num(0, 4), num(5, 2), num(8, 2)).isValid() && QTime(num(11, 2), num(14, 2), num(17, 2)).isValid();
}

// Happen_T in the stored form. The texts of other forms are converted once
// per save (rows of one second share their text).
class StoredTimes
{
public:
    explicit StoredTimes(const QString &alarmTimeFormat) : m_format(alarmTimeFormat) {}

    QString operator()(const QString &happenT)
    {
        // The fast path is taken only when the expected format is itself the stored form (or
        // empty, or the default), so a stored-looking text is never read under some other format.
        const bool ownForm = m_format.isEmpty() || m_format == StoredTimeFormat() ||
                             m_format == DefaultAlarmTimeFormat();
        const QString trimmed = happenT.trimmed();
        if (ownForm && IsStoredForm(trimmed))
            return trimmed;
        // The cache is keyed on the untrimmed text. A hit skips parsing, which pays off because
        // rows of one second repeat the same text.
        const auto known = m_converted.constFind(happenT);
        if (known != m_converted.constEnd())
            return *known;
        const QDateTime t = ParseHappenT(happenT, m_format);
        // An unparsable time throws, which rolls back the whole import transaction.
        if (!t.isValid())
            throw DatabaseError(QStringLiteral("'%1' is not a valid date and time").arg(happenT));
        // The cache is cleared outright at 4096 entries to bound its memory during large imports.
        if (m_converted.size() >= 4096)
            m_converted.clear();
        return *m_converted.insert(happenT, t.toString(StoredTimeFormat()));
    }

private:
    QString m_format;
    QHash<QString, QString> m_converted;
};

constexpr int kInsertChunk = 100; // rows per statement: one round trip to a server for each

QString insertStatement(int rows)
{
    QString sql = QStringLiteral("insert into msgInfo (MsgType, Device, MsgDescription, Happen_T, Console) values ");
    // rows = 3 gives the prefix followed by "(?, ?, ?, ?, ?), (?, ?, ?, ?, ?), (?, ?, ?, ?, ?)",
    // fifteen placeholders.
    for (int i = 0; i < rows; ++i)
        sql += i == 0 ? QStringLiteral("(?, ?, ?, ?, ?)") : QStringLiteral(", (?, ?, ?, ?, ?)");
    return sql;
}

// Inserts count rows, kInsertChunk to a statement; values(i, out) appends
// the five values of row i, afterRow(i) runs once row i is written.
void insertRows(QSqlDatabase &db, int count, const std::function<void(int, QVariantList &)> &values,
                const std::function<void(int)> &afterRow)
{
    QSqlQuery full(db);
    bool fullPrepared = false;
    QVariantList v;
    // Only the last chunk can be short. For example, 250 rows run as 100, 100 and 50: the full
    // statement is prepared once in full and reused, and the 50-row one is prepared once in rest.
    for (int start = 0; start < count; start += kInsertChunk) {
        const int n = std::min(kInsertChunk, count - start);
        QSqlQuery rest(db);
        QSqlQuery &q = n == kInsertChunk ? full : rest;
        if (n != kInsertChunk || !fullPrepared) {
            if (!q.prepare(insertStatement(n)))
                throw DatabaseError(failure(q));
            fullPrepared = fullPrepared || n == kInsertChunk;
        }
        // values appends five entries per row in column order, so bind positions 0 to 5n-1 line up
        // with the placeholders.
        v.clear();
        for (int i = start; i < start + n; ++i)
            values(i, v);
        for (int k = 0; k < v.size(); ++k)
            q.bindValue(k, v.at(k));
        if (!q.exec())
            throw DatabaseError(failure(q));
        // afterRow fires for each row, but only after its chunk's statement has run, so progress
        // moves in steps of up to 100.
        if (afterRow)
            for (int i = start; i < start + n; ++i)
                afterRow(i);
    }
}

} // namespace

QDateTime ParseHappenT(const QString &text, const QString &alarmTimeFormat)
{
    // Tries the forms in order and returns the first that parses: the given format, the default,
    // ISO 8601, then four pairings of the system locale's date and time forms. Blank text is
    // invalid at once.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QDateTime d;
    if (!alarmTimeFormat.isEmpty()) {
        d = QDateTime::fromString(t, alarmTimeFormat);
        if (d.isValid())
            return d;
    }
    d = QDateTime::fromString(t, DefaultAlarmTimeFormat());
    if (d.isValid())
        return d;
    d = QDateTime::fromString(t, Qt::ISODate);
    if (d.isValid())
        return d;
    // The system's default forms: AlarmTimeText writes the short date and the
    // long time; accept the long date and the short time as well.
    const QLocale system = QLocale::system();
    for (QLocale::FormatType date : {QLocale::ShortFormat, QLocale::LongFormat})
        for (QLocale::FormatType time : {QLocale::LongFormat, QLocale::ShortFormat}) {
            QString format = system.dateFormat(date) + QLatin1Char(' ') + system.timeFormat(time);
            // The long time may name the time zone; the rows never carry one.
            format.remove(QLatin1String(" t")).remove(QLatin1Char('t'));
            d = system.toDateTime(t, format.trimmed());
            if (d.isValid())
                return d;
        }
    return {};
}

QString EscapeLike(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Each '!', '%' and '_' gets a '!' in front, matching the "escape '!'" clause in statement(),
    // so "50%_off" becomes "50!%!_off".
    for (const QChar c : text) {
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('!');
        out += c;
    }
    return out;
}

std::optional<AlarmFilter> QueryRange(const QDate &startDate, const QString &startTime, const QDate &endDate,
                                      const QString &endTime)
{
    // yyyyMMdd text compares in date order and zero-padded HH:mm:ss text in time order, so plain
    // string comparison checks the bounds.
    const QString d1 = startDate.toString(QStringLiteral("yyyyMMdd"));
    const QString d2 = endDate.toString(QStringLiteral("yyyyMMdd"));
    if (d1 > d2 || (d1 == d2 && startTime > endTime))
        return std::nullopt;
    AlarmFilter f;
    // The bounds come out in the stored form, so they compare directly against Happen_T text.
    f.from = startDate.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + startTime.trimmed();
    f.to = endDate.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + endTime.trimmed();
    return f;
}

// The name is trimmed and cut once here. insert adds it to every row, and import adds it to rows
// without a console of their own.
AlarmStore::AlarmStore(TfrmDM &dm, QString consoleName)
    : m_dm(dm), m_console(consoleName.trimmed().left(kConsoleNameMax))
{
}

// Runs body inside one transaction on an open connection; rolls back and
// rethrows on failure. A connection found gone is closed, so the next call
// connects again.
template <typename Body> void AlarmStore::inTransaction(Body &&body) const
{
    // Opening happens before the outer try, so an exception from ensureOpen passes through without
    // reaching dropIfLost.
    QSqlDatabase &db = m_dm.ensureOpen();
    try {
        if (!db.transaction())
            throw DatabaseError(failure(db));
        try {
            body(db);
            if (!db.commit())
                throw DatabaseError(failure(db));
        } catch (...) {
            db.rollback();
            throw;
        }
    } catch (const DatabaseError &) {
        m_dm.dropIfLost();
        throw;
    }
}

void AlarmStore::prepareTable()
{
    try {
        // This runs outside a transaction, but a lost connection is still dropped so the next call
        // reconnects.
        m_dm.PrepareLog();
    } catch (const DatabaseError &) {
        m_dm.dropIfLost();
        throw;
    }
}

void AlarmStore::insert(const QVector<TAlarmMessage> &rows, const std::function<void(int)> &afterRow)
{
    // With no rows there is no transaction and no attempt to open the connection.
    if (rows.isEmpty())
        return;
    inTransaction([&](QSqlDatabase &db) {
        // Rows of one second share their text.
        QDateTime lastAt;
        QString lastText;
        insertRows(
            db, int(rows.size()),
            [&](int i, QVariantList &v) {
                const TAlarmMessage &r = rows.at(i);
                if (!r.at.isValid())
                    throw DatabaseError(QStringLiteral("alarm row %1 has no valid time").arg(r.seq));
                // The time is formatted again only when the second changes, and an empty lastText
                // marks the first row. Rows at 10:00:00.2 and 10:00:00.7 therefore share one text.
                if (lastText.isEmpty() || r.at.toSecsSinceEpoch() != lastAt.toSecsSinceEpoch()) {
                    lastAt = r.at;
                    lastText = r.at.toString(StoredTimeFormat());
                }
                v << r.MsgType << r.Device << r.MsgDescription << lastText << m_console;
            },
            afterRow);
    });
}

QString AlarmStore::statement(const AlarmFilter &filter, QVariantList *values) const
{
    const StoreDriver &driver = m_dm.driver();
    QString sql = QStringLiteral(
        "select Id, MsgType, Device, MsgDescription, Happen_T, Console from msgInfo where 1 = 1");
    // "where 1 = 1" lets every condition start with " and". values gets one entry per active
    // filter, in the same order as the placeholders.
    values->clear();
    if (!filter.from.isEmpty()) {
        sql += QStringLiteral(" and Happen_T >= ?");
        *values << filter.from;
    }
    if (!filter.to.isEmpty()) {
        sql += QStringLiteral(" and Happen_T <= ?");
        *values << filter.to;
    }
    if (!filter.device.isEmpty()) {
        sql += QStringLiteral(" and Device = ?");
        *values << filter.device;
    }
    if (!filter.devicePrefix.isEmpty()) {
        // This is a prefix match on the escaped text plus '%', so "192.168.1." finds every address
        // starting with it, and a '_' typed in the text matches only itself.
        sql += QStringLiteral(" and Device like ? escape '!'");
        *values << EscapeLike(filter.devicePrefix) + QLatin1Char('%');
    }
    if (!filter.typeText.isEmpty()) {
        sql += QStringLiteral(" and ") + driver.containsCondition(QStringLiteral("MsgType"));
        *values << QLatin1Char('%') + EscapeLike(filter.typeText) + QLatin1Char('%');
    }
    if (!filter.console.isEmpty()) {
        sql += QStringLiteral(" and Console = ?");
        *values << filter.console;
    }
    // Id breaks ties between rows of one second, so the order is stable.
    sql += QStringLiteral(" order by Happen_T, Id");
    return sql;
}

std::vector<StoredAlarm> AlarmStore::query(const AlarmFilter &filter) const
{
    std::vector<StoredAlarm> out;
    forEach(filter, [&out](const StoredAlarm &a) { out.push_back(a); });
    return out;
}

void AlarmStore::forEach(const AlarmFilter &filter, const std::function<void(const StoredAlarm &)> &row) const
{
    QVariantList values;
    const QString sql = statement(filter, &values);
    // Read in a transaction: a server gives the rows of one snapshot.
    inTransaction([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            throw DatabaseError(failure(q));
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values.at(i));
        if (!q.exec())
            throw DatabaseError(failure(q));
        // One StoredAlarm is reused across rows, and row gets a reference that is valid only
        // during its call.
        StoredAlarm a;
        while (q.next()) {
            a = {q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                 q.value(3).toString(), q.value(4).toString(), q.value(5).toString()};
            row(a);
        }
        // next() returning false may mean an error rather than the end of the rows, so the error
        // state is checked.
        if (q.lastError().isValid())
            throw DatabaseError(failure(q));
    });
}

void AlarmStore::forEachUtf8(const AlarmFilter &filter, const std::function<void(const Utf8Row &)> &row) const
{
    QVariantList values;
    const QString sql = statement(filter, &values);
    inTransaction([&](QSqlDatabase &db) {
        const QVariant handle = db.driver()->handle();
        // The native path is taken only when the driver's handle is an sqlite3 pointer; every
        // other driver goes to the QSqlQuery code below.
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
            // The texts as SQLite keeps them: no conversion to Qt's strings
            // and back for every field of every row.
            sqlite3 *h = *static_cast<sqlite3 *const *>(handle.constData());
            sqlite3_stmt *st = nullptr;
            const QByteArray sql8 = sql.toUtf8();
            if (sqlite3_prepare_v2(h, sql8.constData(), int(sql8.size()), &st, nullptr) != SQLITE_OK)
                throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(h)));
            struct Finalize
            {
                sqlite3_stmt *st;
                // Finalizes the statement on every exit, including a throw from row or from the
                // checks below.
                ~Finalize() { sqlite3_finalize(st); }
            } finalize{st};
            // bound owns the UTF-8 bytes for the statement's whole life, since SQLITE_STATIC tells
            // SQLite not to copy them. The reserve keeps the vector from reallocating while it is
            // filled.
            std::vector<QByteArray> bound;
            bound.reserve(std::size_t(values.size()));
            for (int i = 0; i < values.size(); ++i) {
                bound.push_back(values.at(i).toString().toUtf8());
                sqlite3_bind_text(st, i + 1, bound.back().constData(), int(bound.back().size()), SQLITE_STATIC);
            }
            Utf8Row fields;
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                for (int c = 0; c < 6; ++c) {
                    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                    // The views point into SQLite's memory and are valid only until the next step;
                    // a NULL column gives an empty view.
                    fields[std::size_t(c)] = QByteArrayView(text, text ? sqlite3_column_bytes(st, c) : 0);
                }
                row(fields);
            }
            // Anything other than SQLITE_DONE after the last row is an error.
            if (rc != SQLITE_DONE)
                throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(h)));
            return;
        }
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            throw DatabaseError(failure(q));
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values.at(i));
        if (!q.exec())
            throw DatabaseError(failure(q));
        // texts keeps each field's bytes alive while the views in fields point at them, until the
        // next row overwrites both.
        std::array<QByteArray, 6> texts;
        Utf8Row fields;
        while (q.next()) {
            for (int c = 0; c < 6; ++c) {
                texts[std::size_t(c)] = q.value(c).toString().toUtf8();
                fields[std::size_t(c)] = texts[std::size_t(c)];
            }
            row(fields);
        }
        if (q.lastError().isValid())
            throw DatabaseError(failure(q));
    });
}

namespace {

QStringList distinctValues(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql))
        throw DatabaseError(failure(q));
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace

QStringList AlarmStore::distinctTypes() const
{
    QStringList out;
    inTransaction([&](QSqlDatabase &db) { out = distinctValues(db, QStringLiteral("select distinct MsgType from msgInfo")); });
    return out;
}

QStringList AlarmStore::distinctConsoles() const
{
    QStringList out;
    inTransaction([&](QSqlDatabase &db) {
        out = distinctValues(db, QStringLiteral("select distinct Console from msgInfo where Console is not null"));
    });
    // Drops empty names (NULL consoles are already excluded in SQL), then sorts with QString's
    // operator<, not by locale.
    out.removeAll(QString());
    std::sort(out.begin(), out.end());
    return out;
}

int AlarmStore::remove(const std::vector<qint64> &ids, const std::function<void(int)> &afterBatch)
{
    int deleted = 0;
    // Each batch commits on its own. For example, 250 ids run as three transactions of 100, 100
    // and 50, and a failure in the third leaves the first 200 deleted.
    for (size_t start = 0; start < ids.size(); start += kDeleteBatch) {
        const size_t end = std::min(ids.size(), start + size_t(kDeleteBatch));
        int inBatch = 0;
        inTransaction([&](QSqlDatabase &db) {
            QSqlQuery q(db);
            if (!q.prepare(QStringLiteral("delete from msgInfo where Id = ?")))
                throw DatabaseError(failure(q));
            for (size_t i = start; i < end; ++i) {
                q.bindValue(0, ids[i]);
                if (!q.exec())
                    throw DatabaseError(failure(q));
                // Only ids that actually deleted a row are counted, so a missing or repeated id
                // adds nothing.
                inBatch += q.numRowsAffected() > 0 ? 1 : 0;
            }
        });
        // inBatch is added only after the commit succeeds, so neither afterBatch nor the result
        // ever counts rolled-back deletes.
        deleted += inBatch;
        if (afterBatch)
            afterBatch(deleted);
    }
    return deleted;
}

void AlarmStore::import(const std::vector<StoredAlarm> &rows)
{
    if (rows.empty())
        return;
    inTransaction([&](QSqlDatabase &db) {
        // Built with the stored form, so stored-form text passes straight through and any other
        // text goes through ParseHappenT.
        StoredTimes stored(StoredTimeFormat());
        insertRows(
            db, int(rows.size()),
            [&](int i, QVariantList &v) {
                const StoredAlarm &r = rows[size_t(i)];
                const QString console = r.Console.trimmed();
                // A row's own console is kept, trimmed and cut to kConsoleNameMax, while a blank
                // one takes this store's name.
                v << r.MsgType << r.Device << r.MsgDescription << stored(r.Happen_T)
                  << (console.isEmpty() ? m_console : console.left(kConsoleNameMax));
            },
            {});
    });
}

} // namespace rw
