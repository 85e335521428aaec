/*
 * Parses the command line into Options and holds the Session that every command runs in.
 * ParseOptions walks the arguments once, taking options and the command's words. It then checks
 * the command, its action, the options AcceptedOptionsTable allows and their values, keeping only
 * the first error. Session connects the alarm database up front but builds its CoreSession only on
 * the first Core() call, and the device printers read that core. StderrMessages answers each
 * message box on stderr, accepting confirmations and cancelling input.
 */
#include "cli/cli_session.h"

#include "cli/cli_batch.h"

#include "alarms/alarm_log.h"
#include "common/terminal_text.h"
#include "console/command_line.h"
#include "protocol/codec.h"
#include "devices/device_info.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <vector>

namespace rw::cli {

namespace {
struct DeviceCommandShape
{
    const char *name;
    int args; // after the command word
};
// Each device command and the exact number of values it takes after its word. ParseOptions checks
// the count, so set-ip with three values is refused as "set-ip takes 4 values, not 3".
constexpr DeviceCommandShape kDeviceCommands[] = {
    {"set-ip", 4}, {"set-name", 3}, {"reset", 1}, {"web", 2}, {"alarm-inputs", 3},
};

// The one place that says which options each command takes; anything else
// on its command line is refused with the reason, never silently ignored.
// alarms and user are listed with their action.
struct AcceptedOptions
{
    const char *command;
    QStringList options;
};

const std::vector<AcceptedOptions> &AcceptedOptionsTable()
{
    // The table is built once, on first use, by a lambda. The alarms and user entries include the
    // action, matching the key ParseOptions builds.
    static const std::vector<AcceptedOptions> table = [] {
        const QStringList search{"--home", "--bind", "--type", "--json"};
        const QStringList device{"--home", "--bind", "--json"};
        const QStringList filters{"--home", "--from", "--to", "--device", "--type", "--console"};
        const QStringList batch{"--home", "--bind", "--csv", "--json"};
        const QStringList timing{"--retries", "--timeout"};
        return std::vector<AcceptedOptions>{
            {"search", search},
            {"topology", search + QStringList{"--svg", "--png", "--dxf"}},
            {"monitor", search + QStringList{"--duration", "--save", "--save-interval", "--stats-every"}},
            {"alarms query", filters + QStringList{"--json", "--export"}},
            {"alarms delete", filters + QStringList{"--all", "--dry-run"}},
            {"alarms import", {"--home"}},
            {"db", {"--home"}},
            {"user set", {"--home", "--password-stdin"}},
            {"user clear", {"--home"}},
            {"set-ip", device + QStringList{"--yes"}},
            {"set-name", device},
            {"reset", device},
            {"web", device},
            {"alarm-inputs", device},
            {"batch-ip", batch + timing + QStringList{"--no-conflict-check", "--allow-duplicates"}},
            {"batch-restart", batch + timing},
            {"batch-monitor-ip", batch},
        };
    }();
    return table;
}

// Why an option the command does not take is refused; empty when it takes it.
QString RefusedOption(const QString &command, const QString &option)
{
    QStringList takenBy;
    bool known = false;
    // An option is accepted when the command's own entry lists it; otherwise the reason depends on
    // the other entries. For example, --csv with search is listed by three batch entries, so the
    // reason is just "search does not take --csv". --svg is listed only by topology, so the reason
    // adds ": it belongs to topology".
    for (const AcceptedOptions &c : AcceptedOptionsTable()) {
        if (!c.options.contains(option))
            continue;
        if (command == QLatin1String(c.command))
            return {};
        takenBy << QString::fromLatin1(c.command);
        known = true;
    }
    // An option that no entry lists is unknown, whatever the command.
    if (!known)
        return QStringLiteral("unknown option '%1'").arg(option);
    QString reason = QStringLiteral("%1 does not take %2").arg(command, option);
    if (takenBy.size() == 1)
        reason += QStringLiteral(": it belongs to %1").arg(takenBy.first());
    return reason;
}

// Seconds of an option, 64-bit, within [low, high].
qint64 SecondsOption(const QString &option, const QString &value, qint64 low, qint64 high, QString &error)
{
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    // Only the first error is kept, so a later bad value leaves an earlier message in place. The
    // parsed number is returned even when it is out of range.
    if (error.isEmpty() && (!ok || n < low || n > high))
        error =
            QStringLiteral("%1 needs seconds, %2 to %3, not '%4'").arg(option).arg(low).arg(high).arg(value);
    return n;
}

} // namespace

bool IsDeviceCommand(const QString &command)
{
    for (const DeviceCommandShape &c : kDeviceCommands)
        if (command == QLatin1String(c.name))
            return true;
    return false;
}

Options ParseOptions(const QStringList &args, const QString &executableDir)
{
    Options o;
    CommonOptions common{DefaultAppHome(executableDir), QString()};
    QString typeValue;
    bool typeGiven = false;
    QStringList given; // every option, as typed, for the table
    // The loop starts at 1, skipping the first argument, and stops at the first error.
    for (int i = 1; i < args.size() && o.error.isEmpty(); ++i) {
        const QString &a = args.at(i);
        // value() consumes the next argument by advancing i. At the end of the list it sets the
        // error and returns an empty string.
        auto value = [&]() -> QString {
            if (i + 1 >= args.size()) {
                o.error = QStringLiteral("%1 needs a value").arg(a);
                return {};
            }
            return args.at(++i);
        };
        bool asOption = true; // taken as an option, not as a word of the command
        if (TakeCommonOption(args, i, common, o.error)) {
            // --home or --bind, with its value
        } else if (a == QLatin1String("--type")) {
            // --type is stored raw and assigned only once the command is known: to alarmType for
            // alarms, to searchType otherwise.
            typeValue = value(); // its meaning depends on the command
            typeGiven = true;
        } else if (a == QLatin1String("--from") || a == QLatin1String("--to") || a == QLatin1String("--device") ||
                   a == QLatin1String("--export") || a == QLatin1String("--console")) {
            const QString v = value();
            (a == QLatin1String("--from")      ? o.from
             : a == QLatin1String("--to")      ? o.to
             : a == QLatin1String("--device")  ? o.device
             : a == QLatin1String("--console") ? o.consoleFilter
                                               : o.exportFile) = v;
        } else if (a == QLatin1String("--all")) {
            o.all = true;
        } else if (a == QLatin1String("--dry-run")) {
            o.dryRun = true;
        } else if (a == QLatin1String("--save")) {
            o.save = true;
        } else if (a == QLatin1String("--save-interval")) {
            o.saveIntervalS = int(SecondsOption(a, value(), 1, kMaxIntervalS, o.error));
        } else if (a == QLatin1String("--stats-every")) {
            o.statsEveryS = int(SecondsOption(a, value(), 1, kMaxIntervalS, o.error));
        } else if (a == QLatin1String("--duration")) {
            o.durationS = SecondsOption(a, value(), 0, kMaxDurationS, o.error);
        } else if (a == QLatin1String("--csv")) {
            o.csvFile = value();
        } else if (a == QLatin1String("--retries") || a == QLatin1String("--timeout")) {
            const bool retries = a == QLatin1String("--retries");
            const QString v = value();
            bool ok = false;
            const int n = v.toInt(&ok);
            // --retries takes 0 to 10 and --timeout 1 to 15. The number is stored even when the
            // error is set.
            const int low = retries ? 0 : 1, high = retries ? 10 : 15;
            if (o.error.isEmpty() && (!ok || n < low || n > high))
                o.error = QStringLiteral("%1 is %2..%3, not '%4'").arg(a).arg(low).arg(high).arg(v);
            (retries ? o.retries : o.timeoutS) = n;
        } else if (a == QLatin1String("--no-conflict-check")) {
            o.noConflictCheck = true;
        } else if (a == QLatin1String("--allow-duplicates")) {
            o.allowDuplicates = true;
        } else if (a == QLatin1String("--yes")) {
            o.yes = true;
        } else if (a == QLatin1String("--json")) {
            o.json = true;
        } else if (a == QLatin1String("--svg")) {
            o.svgFile = value();
        } else if (a == QLatin1String("--png")) {
            o.pngFile = value();
        } else if (a == QLatin1String("--dxf")) {
            o.dxfFile = value();
        } else if (a == QLatin1String("--password-stdin")) {
            o.passwordStdin = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.error = QStringLiteral("usage");
        } else if (a == QLatin1String("--version")) {
            o.error = QStringLiteral("version");
        } else {
            // A word not matched as an option is a word of the command. It is left out of given,
            // so the table check below never sees it.
            asOption = false;
            // The first bare word is the command. Later words fill the action slots of alarms, db
            // and user in turn.
            if (!a.startsWith(QLatin1Char('-')) && o.command.isEmpty()) {
                o.command = a;
            } else if (o.command == QLatin1String("alarms") && !a.startsWith(QLatin1Char('-')) &&
                       o.alarmsAction.isEmpty()) {
                o.alarmsAction = a;
            } else if (o.command == QLatin1String("db") && !a.startsWith(QLatin1Char('-')) &&
                       o.dbAction.isEmpty()) {
                o.dbAction = a;
            } else if (o.command == QLatin1String("user") && o.userAction.isEmpty()) {
                o.userAction = a;
            } else if (o.command == QLatin1String("user") && o.userAction == QLatin1String("set") &&
                       o.userName.isNull()) {
                o.userName = a; // a name may start with '-'
            } else if (IsDeviceCommand(o.command) && (!a.startsWith(QLatin1Char('-')) || o.args.size() > 0)) {
                o.args << a; // a name or a value may start with '-' once the MAC is given
            } else if (a.startsWith(QLatin1String("--"))) {
                o.error = QStringLiteral("unknown option '%1'").arg(a);
            } else {
                o.error = QStringLiteral("unknown argument '%1'").arg(a);
            }
        }
        if (asOption)
            given << a;
    }
    // The command and its action.
    if (o.error.isEmpty() && !IsDeviceCommand(o.command) && !IsBatchCommand(o.command) &&
        o.command != QLatin1String("search") && o.command != QLatin1String("topology") &&
        o.command != QLatin1String("monitor") && o.command != QLatin1String("alarms") &&
        o.command != QLatin1String("user") && o.command != QLatin1String("db"))
        o.error = o.command.isEmpty() ? QStringLiteral("no command given")
                                      : QStringLiteral("unknown command '%1'").arg(o.command);
    if (o.error.isEmpty() && o.command == QLatin1String("alarms") &&
        o.alarmsAction != QLatin1String("query") && o.alarmsAction != QLatin1String("delete") &&
        o.alarmsAction != QLatin1String("import"))
        o.error = o.alarmsAction.isEmpty() ? QStringLiteral("alarms is followed by query, delete or import")
                                           : QStringLiteral("unknown alarms action '%1'").arg(o.alarmsAction);
    if (o.error.isEmpty() && o.command == QLatin1String("db") && o.dbAction != QLatin1String("init") &&
        o.dbAction != QLatin1String("check"))
        o.error = o.dbAction.isEmpty() ? QStringLiteral("db is followed by init or check")
                                       : QStringLiteral("unknown db action '%1'").arg(o.dbAction);
    if (o.error.isEmpty() && o.command == QLatin1String("user") && o.userAction != QLatin1String("set") &&
        o.userAction != QLatin1String("clear"))
        o.error = o.userAction.isEmpty() ? QStringLiteral("user is followed by set NAME or clear")
                                         : QStringLiteral("unknown user action '%1'").arg(o.userAction);
    // Then what the command takes, from the table.
    const QString entry = o.command == QLatin1String("alarms") ? o.command + QLatin1Char(' ') + o.alarmsAction
                          : o.command == QLatin1String("user") ? o.command + QLatin1Char(' ') + o.userAction
                                                               : o.command;
    // given is checked in the order typed, so the first refused option is the one reported.
    for (const QString &option : std::as_const(given)) {
        if (!o.error.isEmpty())
            break;
        o.error = RefusedOption(entry, option);
    }
    // And what its values must be.
    if (o.error.isEmpty() && IsDeviceCommand(o.command)) {
        for (const DeviceCommandShape &c : kDeviceCommands)
            if (o.command == QLatin1String(c.name) && o.args.size() != c.args)
                o.error = QStringLiteral("%1 takes %2 values, not %3").arg(o.command).arg(c.args).arg(o.args.size());
        // The count check has passed, so web holds two values and at(0) exists.
        if (o.error.isEmpty() && o.command == QLatin1String("web") && o.args.at(0) != QLatin1String("on") &&
            o.args.at(0) != QLatin1String("off"))
            o.error = QStringLiteral("web is followed by on or off, not '%1'").arg(o.args.at(0));
    }
    if (o.error.isEmpty() && typeGiven) {
        if (o.command == QLatin1String("alarms")) {
            o.alarmType = typeValue;
        } else {
            o.searchType = typeValue;
            // For every command but alarms, --type must be 00, 11 or 12. alarms takes any text as
            // its filter.
            if (o.searchType != QLatin1String("00") && o.searchType != QLatin1String("11") &&
                o.searchType != QLatin1String("12"))
                o.error = QStringLiteral("--type is 00, 11 or 12, not '%1'").arg(o.searchType);
        }
    }
    if (o.error.isEmpty() && o.command == QLatin1String("alarms")) {
        // --from and --to must match the format exactly, so a time without its seconds is refused.
        for (const QString *t : {&o.from, &o.to})
            if (o.error.isEmpty() && !t->isEmpty() &&
                !QDateTime::fromString(*t, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid())
                o.error = QStringLiteral("a time is \"yyyy-MM-dd HH:mm:ss\", not '%1'").arg(*t);
        if (o.error.isEmpty() && !o.exportFile.isEmpty() && !AlarmExportNameAllowed(o.exportFile))
            o.error =
                QStringLiteral("--export writes .xls or .xlsx, not '%1' (a name without an extension gets "
                               ".XLS)")
                    .arg(o.exportFile);
        if (o.error.isEmpty() && o.alarmsAction == QLatin1String("delete")) {
            // An empty filter (--device "$UNSET") is none: deleting the
            // whole log takes --all, said on purpose.
            const bool filtered = !o.from.trimmed().isEmpty() || !o.to.trimmed().isEmpty() ||
                                  !o.device.trimmed().isEmpty() || !o.alarmType.trimmed().isEmpty() ||
                                  !o.consoleFilter.trimmed().isEmpty();
            // Exactly one of a filter and --all is required; neither, or both, is an error.
            if (!filtered && !o.all)
                o.error =
                    QStringLiteral("alarms delete needs a filter (--from, --to, --device, --type, --console; "
                                   "an empty one is none) or --all to delete the whole log");
            else if (filtered && o.all)
                o.error = QStringLiteral("alarms delete --all deletes the whole log: give it no filter");
        }
    }
    if (o.error.isEmpty() && o.command == QLatin1String("user") && o.userAction == QLatin1String("set") &&
        o.userName.isNull())
        o.error = QStringLiteral("user set needs the user name");
    // Only an explicit --save-interval is refused without --save; the default interval alone is
    // fine.
    if (o.error.isEmpty() && !o.save && given.contains(QLatin1String("--save-interval")))
        o.error = QStringLiteral("--save-interval needs --save");
    if (o.error.isEmpty() && IsBatchCommand(o.command) && o.csvFile.isEmpty())
        o.error = QStringLiteral("%1 needs --csv FILE").arg(o.command);
    o.bindAddress = common.bindAddress;
    // home is made absolute only when parsing succeeded; on an error it stays as given.
    o.home = o.error.isEmpty() ? QDir(common.home).absolutePath() : common.home;
    return o;
}

namespace {
// A box's text may quote a device's or the database's: no control
// character of theirs reaches the terminal.
void say(const char *kind, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", kind, TerminalSafe(text).toUtf8().constData());
}
} // namespace

void StderrMessages::plain(const QString &text) { say("message", text); }
void StderrMessages::information(const QString &text) { say("information", text); }
// Confirmations are always answered yes and logged with that answer, so a run without a terminal
// never waits on a prompt.
bool StderrMessages::confirm(const QString &text)
{
    say("confirm (yes)", text);
    return true;
}
void StderrMessages::standardInformation(const QString &text) { say("information", text); }
void StderrMessages::standardError(const QString &text) { say("error", text); }
bool StderrMessages::standardConfirmation(const QString &text)
{
    say("confirm (yes)", text);
    return true;
}
bool StderrMessages::warningOkCancel(const QString &, const QString &text)
{
    say("warning (ok)", text);
    return true;
}
// Input boxes are always cancelled; nothing is read from stdin here.
std::optional<QString> StderrMessages::inputText(const QString &, const QString &prompt, const QString &)
{
    say("input (cancelled)", prompt);
    return std::nullopt;
}

Session::Session(const Options &o) : options(o)
{
    const AppHome home(o.home);
    // The database names the language files; a home without one speaks the
    // built-in texts.
    const DatabaseSettings database = Settings(home, &clock).ReadDatabase();
    // db makes its own connection: an empty server has no tables to check yet.
    if (o.command != QLatin1String("db") &&
        (database.driver != kSqliteDriver || QFileInfo::exists(home.databaseFile()))) {
        dataModule = std::make_unique<TfrmDM>(home, messages, database, &clock);
        if (!dataModule->ConnectDatabase())
            dataModule.reset();
    }
}

CoreSession &Session::Core()
{
    // The core is built on the first call and reused after that. It takes dataModule as it stands
    // at that moment, possibly null.
    if (!m_core)
        m_core = std::make_unique<CoreSession>(CoreSession::Options{AppHome(options.home), options.bindAddress},
                                               messages, clock, dataModule.get());
    return *m_core;
}

void Session::Search()
{
    // The endpoint is opened before the search. An empty searchType means no type filter.
    Core().OpenEndpoint();
    std::optional<DeviceType> type;
    if (!options.searchType.isEmpty())
        type = DeviceTypeFromText(options.searchType);
    Core().SearchHeadless(Core().ManualList(), type);
}

QString Session::AlarmLines() const
{
    QString out;
    // Without a core, nothing has been searched and no rows exist, so the result is empty.
    if (!m_core)
        return out;
    const AlarmList &list = m_core->alarms;
    for (const TAlarmMessage &row : list.rows())
        out += QStringList{QStringLiteral("alarm"), TerminalSafe(row.MsgType), TerminalSafe(row.Device),
                           TerminalSafe(row.MsgDescription), TerminalSafe(list.timeText(row))}
                   .join(QLatin1Char('\t')) +
               QLatin1Char('\n');
    return out;
}

namespace {

// Devices go out in tree order, each with key, name, label and an attrs object of every attribute
// ForEachDeviceAttribute yields. The first and firstAttr flags put commas only between items.
void writeDevicesJson(JsonWriter &w, const DeviceRegistry &registry)
{
    w.raw('[');
    bool first = true;
    for (const int row : registry.treeOrder()) {
        const Device &d = registry.at(row);
        w.raw(first ? "\n  {\"key\": " : ",\n  {\"key\": ");
        first = false;
        w.string(d.key).raw(", \"name\": ").string(d.name).raw(", \"label\": ").string(d.label);
        w.raw(", \"attrs\": {");
        bool firstAttr = true;
        ForEachDeviceAttribute(d, [&](QStringView name, QStringView text) {
            if (!firstAttr)
                w.raw(", ");
            firstAttr = false;
            w.key(name).string(text);
        });
        w.raw("}}");
    }
    // An empty registry gives "[]".
    w.raw(first ? "]\n" : "\n]\n");
}

} // namespace

QByteArray Session::DevicesJson() const
{
    JsonWriter w;
    // Reads the core that Core() built, so it is called only after that has happened.
    writeDevicesJson(w, m_core->registry);
    return w.take();
}

void Session::WriteDevicesJson(std::FILE *out) const
{
    // This one streams to out as it writes, where DevicesJson returns the whole text.
    JsonWriter w(out);
    writeDevicesJson(w, m_core->registry);
    w.flush();
}

QString Session::DevicesTable() const
{
    const DeviceRegistry &registry = m_core->registry;
    QStringList lines;
    // Names and locations come from the network: no control character
    // reaches the terminal, and Chinese names line up by their columns.
    lines << QStringLiteral("%1  %2  %3  %4  %5  %6")
                 .arg(QStringLiteral("MAC"), -17)
                 .arg(QStringLiteral("IP"), -15)
                 .arg(QStringLiteral("Type"), -4)
                 .arg(QStringLiteral("Rings"), -5)
                 .arg(PadToWidth(QStringLiteral("Name"), 21), QStringLiteral("Location"));
    for (const int row : registry.treeOrder()) {
        const Device &d = registry.at(row);
        lines << QStringLiteral("%1  %2  %3  %4  %5  %6")
                     .arg(MacTextFromKey(d.key), -17)
                     .arg(TerminalSafe(DeviceAttribute(d, device_info::kIp)), -15)
                     .arg(TerminalSafe(d.typeText()), -4)
                     .arg(TerminalSafe(DeviceAttribute(d, device_info::kRingNum)), -5)
                     .arg(PadToWidth(TerminalSafe(d.label), 21), TerminalSafe(DeviceAttribute(d, device_info::kLocation)));
    }
    // The tree's root text closes the table, after the device lines.
    lines << m_core->tree.rootText();
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace rw::cli
