/*
 * Runs the alarms command against the alarm store. It can import rows read from standard input as
 * JSON lines, delete rows matched by the filter, export them to a spreadsheet file, or stream them
 * to standard output as a JSON array or TAB-separated text. Every path first prepares the table.
 * An Error from the store becomes exit code 2, while a refused import becomes 3 before any row is
 * written.
 */
#include "cli/cli_alarms.h"

#include "alarms/alarm_export.h"
#include "alarms/alarm_log.h"
#include "alarms/alarm_store.h"
#include "cli/cli_session.h"
#include "common/errors.h"
#include "common/json_writer.h"
#include "common/terminal_text.h"
#include "storage/settings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <cstdio>

namespace rw::cli {

namespace {

// Database errors and the imported texts quoted in a reason come from
// elsewhere: no control character of theirs reaches the terminal.
void fail(const QString &text)
{
    std::fprintf(stderr, "ringwatch-cli: %s\n", TerminalSafe(text).toUtf8().constData());
}

// The fields as the store hands them: Id, MsgType, Device, MsgDescription,
// Happen_T, Console.
void JsonRow(JsonWriter &w, const AlarmStore::Utf8Row &a, bool first)
{
    // The comma goes before every row but the first, so the array needs no trailing fix-up. Id is
    // written raw as a number; the other fields are quoted strings.
    w.raw(first ? "\n  {\"Id\": " : ",\n  {\"Id\": ").raw(a[0]);
    w.raw(", \"MsgType\": ").string(a[1]).raw(", \"Device\": ").string(a[2]);
    w.raw(", \"MsgDescription\": ").string(a[3]).raw(", \"Happen_T\": ").string(a[4]);
    w.raw(", \"Console\": ").string(a[5]).raw('}');
}

// A line of the table: the fields TAB-separated, made safe for a terminal.
void TextRow(JsonWriter &w, const AlarmStore::Utf8Row &a)
{
    w.raw(a[0]);
    // The Id column goes out as it is. From index 1 on, each field is preceded by a TAB and made
    // terminal-safe, so a six-field row gives five TABs.
    for (std::size_t i = 1; i < a.size(); ++i)
        w.raw('\t').terminalText(a[i]);
    w.raw('\n');
}

// One JSON object per line; empty lines are skipped. Throws Error naming the
// line of the first one that is not a row.
std::vector<StoredAlarm> ReadImport(FILE *in)
{
    std::vector<StoredAlarm> rows;
    QTextStream stream(in, QIODevice::ReadOnly);
    stream.setEncoding(QStringConverter::Utf8);
    int lineNo = 0;
    const QStringList fields{QStringLiteral("MsgType"), QStringLiteral("Device"), QStringLiteral("MsgDescription"),
                             QStringLiteral("Happen_T")};
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        ++lineNo;
        // Blank and whitespace-only lines still advance lineNo, so the number in an error matches
        // the line in the file.
        if (line.trimmed().isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
        if (!doc.isObject())
            throw Error(QStringLiteral("line %1: not a JSON object (%2)").arg(lineNo).arg(error.errorString()));
        const QJsonObject o = doc.object();
        StoredAlarm a;
        QString *targets[] = {&a.MsgType, &a.Device, &a.MsgDescription, &a.Happen_T};
        for (int i = 0; i < fields.size(); ++i) {
            const QJsonValue v = o.value(fields.at(i));
            if (!v.isString())
                throw Error(QStringLiteral("line %1: \"%2\" must be a string").arg(lineNo).arg(fields.at(i)));
            *targets[i] = v.toString();
        }
        const QJsonValue console = o.value(QStringLiteral("Console"));
        // An absent or null Console passes this check, and toString then yields an empty QString
        // for it.
        if (!console.isUndefined() && !console.isNull() && !console.isString())
            throw Error(QStringLiteral("line %1: \"Console\" must be a string").arg(lineNo));
        a.Console = console.toString(); // none: this console's name
        // Any row that fails here aborts the whole read, so import gets every row or none.
        if (!ParseHappenT(a.Happen_T).isValid())
            throw Error(QStringLiteral("line %1: \"Happen_T\" is not a time: '%2'").arg(lineNo).arg(a.Happen_T));
        rows.push_back(a);
    }
    return rows;
}

} // namespace

int RunAlarms(Session &session)
{
    const Options &o = session.options;
    TfrmDM *dm = session.dataModule.get();
    if (!dm) {
        fail(QStringLiteral("no alarm database in %1").arg(o.home));
        return 2;
    }
    AlarmStore store(*dm, Settings(AppHome(o.home), &session.clock).ReadConsoleName());
    AlarmFilter filter{o.from, o.to, o.device, o.alarmType, o.consoleFilter, QString()};
    try {
        store.prepareTable();
        if (o.alarmsAction == QLatin1String("import")) {
            std::vector<StoredAlarm> rows;
            try {
                // The whole input is parsed before store.import runs, so a bad line anywhere
                // leaves the table untouched.
                rows = ReadImport(stdin);
            } catch (const Error &e) {
                fail(e.message() + QStringLiteral("; nothing imported"));
                return 3;
            }
            store.import(rows);
            std::printf("%zu rows imported\n", rows.size());
            return 0;
        }
        if (o.alarmsAction == QLatin1String("delete")) {
            std::vector<qint64> ids;
            // Delete first collects the ids that match the filter, so --dry-run counts exactly
            // what a real run would pass to remove.
            store.forEach(filter, [&ids](const StoredAlarm &a) { ids.push_back(a.Id); });
            if (o.dryRun) {
                std::printf("%zu rows would be deleted\n", ids.size());
                return 0;
            }
            std::printf("%d rows deleted\n", store.remove(ids));
            return 0;
        }
        if (!o.exportFile.isEmpty()) {
            const std::vector<StoredAlarm> rows = store.query(filter);
            ExportTable table;
            table.titles = session.Core().alarms.columnTitles();
            // If every title is blank (joined and trimmed to empty), the built-in four are used
            // instead. The console column title is appended either way, giving five titles to
            // match cell's columns 0 to 4.
            if (table.titles.join(QString()).trimmed().isEmpty())
                table.titles = QStringList{QStringLiteral("消息类型"), QStringLiteral("关联设备"),
                                           QStringLiteral("消息描述"), QStringLiteral("发生时间")};
            table.titles << session.Core().catalog.GetMsgText("N_ConsoleColumn");
            table.rows = int(rows.size());
            // Column 4, or any higher index, gives Console.
            table.cell = [&rows](int row, int column) {
                const StoredAlarm &a = rows[size_t(row)];
                return column == 0   ? a.MsgType
                       : column == 1 ? a.Device
                       : column == 2 ? a.MsgDescription
                       : column == 3 ? a.Happen_T
                                     : a.Console;
            };
            WriteExcel(AlarmExportFileName(o.exportFile), table);
            std::fprintf(stderr, "ringwatch-cli: %zu rows exported to %s\n", rows.size(),
                         TerminalSafe(AlarmExportFileName(o.exportFile)).toUtf8().constData());
            return 0;
        }
        // Rows go out as they are read, in chunks.
        JsonWriter out(stdout);
        std::size_t count = 0;
        if (o.json) {
            out.raw('[');
            store.forEachUtf8(filter, [&](const AlarmStore::Utf8Row &a) { JsonRow(out, a, count++ == 0); });
            // An empty result prints "[]". Otherwise the closing bracket goes on its own line
            // after the last row.
            out.raw(count == 0 ? "]\n" : "\n]\n");
        } else {
            store.forEachUtf8(filter, [&](const AlarmStore::Utf8Row &a) {
                TextRow(out, a);
                ++count;
            });
        }
        out.flush();
        std::fflush(stdout);
        // Only the text form reports the count, and it goes to stderr so that stdout holds just
        // the table.
        if (!o.json)
            std::fprintf(stderr, "ringwatch-cli: %zu records\n", count);
        return 0;
    } catch (const Error &e) {
        fail(e.message());
        return 2;
    }
}

} // namespace rw::cli
