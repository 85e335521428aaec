// ringwatch-cli: the console's core without a window.
//
//   ringwatch-cli [--home DIR] [--bind IP] search [--type 00|11|12] [--json]
//   ringwatch-cli [--home DIR] [--bind IP] topology [--type 00|11|12] [--json] [--svg FILE]
//                 [--png FILE] [--dxf FILE]
//
// topology searches as search does, then draws the connector lines, analyses
// rings and lines and lays the devices out exactly as the window does after a
// search; it prints the result (JSON with --json) and can write the diagram
// as an SVG or PNG picture (one pixel per diagram unit) and as an AutoCAD R12
// DXF drawing.
//
// monitor searches as search does, draws the connector lines, then prints
// every alarm row as it is raised (alarm, type, device, description, time,
// TAB-separated; with --json one object per line) and every connector line
// the link monitor takes off (lineRemoved, key, maca, porta, macb, portb),
// until --duration seconds have passed (counted from the start of watching)
// or it is interrupted (Ctrl+C, SIGTERM): exit 0.
//
// user set NAME stores the console's one user (the password asked twice on
// the terminal, or read as one line from standard input with
// --password-stdin) and user clear removes it; both take effect at the next
// start of the window. No login is asked: the files' permissions guard them.
// Exit 0 stored, 1 the settings file cannot be written (or a wrong command
// line), 3 a name or password refused.
//
// Device commands search first (so the device, its type and its feature code
// are known), then run the device menu's checks and command:
//
//   ringwatch-cli [--home DIR] [--bind IP] set-ip MAC IP MASK GATEWAY [--yes] [--json]
//   ringwatch-cli [--home DIR] [--bind IP] set-name MAC NAME NUMBER [--json]
//   ringwatch-cli [--home DIR] [--bind IP] reset MAC [--json]
//   ringwatch-cli [--home DIR] [--bind IP] web on|off MAC [--json]
//   ringwatch-cli [--home DIR] [--bind IP] alarm-inputs MAC MODE1 MODE2 [--json]
//
// MAC is twelve hex digits, or six pairs joined by '-' or ':'. A MODE is 0..3
// or low, high, change, keep. --yes goes on when another machine answers for
// the new address (the window asks). The outcome's text (in the language of
// the settings) goes to standard output, or with --json one object
// {"ok": ..., "code": ..., "message": ...}.
//
// Exit codes of search and topology: 0 after a completed search (also when
// nothing answered), 1 for a wrong command line, 2 when the endpoint cannot
// be opened or a frame cannot be sent. Of the device commands: 0 success, 1
// the device answered with a failure, 2 time-out (or the device was not
// found, or nothing could be sent), 3 input refused (a wrong command line
// too), with the reason on standard error.

#include "cli/cli_alarms.h"
#include "cli/cli_batch.h"
#include "cli/cli_db.h"
#include "cli/cli_monitor.h"
#include "cli/cli_session.h"
#include "cli/cli_user.h"
#include "common/errors.h"
#include "common/gbk.h"
#include "common/terminal_text.h"
#include "console/command_line.h"
#include "console/device_command_run.h"
#include "console/diagram_build.h"
#include "topology/files/diagram_picture.h"
#include "topology/files/dxf_export.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const char kUsage[] =
    "usage: ringwatch-cli [--home DIR] [--bind IP] search [--type 00|11|12] [--json]\n"
    "       ringwatch-cli [--home DIR] [--bind IP] topology [--type 00|11|12] [--json] [--svg FILE]\n"
    "                     [--png FILE] [--dxf FILE]\n"
    "       ringwatch-cli [--home DIR] [--bind IP] monitor [--type 00|11|12] [--duration S] [--json]\n"
    "                     [--save [--save-interval S]] [--stats-every S]\n"
    "       ringwatch-cli [--home DIR] alarms query [--from T] [--to T] [--device PREFIX] [--type TEXT]\n"
    "                     [--console NAME] [--json] [--export FILE.xls|FILE.xlsx]\n"
    "       ringwatch-cli [--home DIR] alarms delete [--from T] [--to T] [--device PREFIX] [--type TEXT]\n"
    "                     [--console NAME] [--dry-run]   (at least one filter)\n"
    "       ringwatch-cli [--home DIR] alarms delete --all [--dry-run]\n"
    "       ringwatch-cli [--home DIR] alarms import   (JSON lines on standard input)\n"
    "       ringwatch-cli [--home DIR] db init|check   (the database [Database] of sys/System.dt names)\n"
    "       ringwatch-cli [--home DIR] user set NAME [--password-stdin]\n"
    "       ringwatch-cli [--home DIR] user clear\n"
    "       ringwatch-cli [--home DIR] [--bind IP] set-ip MAC IP MASK GATEWAY [--yes] [--json]\n"
    "       ringwatch-cli [--home DIR] [--bind IP] set-name MAC NAME NUMBER [--json]\n"
    "       ringwatch-cli [--home DIR] [--bind IP] reset MAC [--json]\n"
    "       ringwatch-cli [--home DIR] [--bind IP] web on|off MAC [--json]\n"
    "       ringwatch-cli [--home DIR] [--bind IP] alarm-inputs MAC MODE1 MODE2 [--json]\n"
    "       ringwatch-cli [--home DIR] [--bind IP] batch-ip --csv FILE [--retries N] [--timeout S]\n"
    "                     [--no-conflict-check] [--allow-duplicates] [--json]\n"
    "       ringwatch-cli [--home DIR] [--bind IP] batch-restart --csv FILE [--retries N] [--timeout S] "
    "[--json]\n"
    "       ringwatch-cli [--home DIR] [--bind IP] batch-monitor-ip --csv FILE [--json]\n"
    "MAC: 12 hex digits or six pairs joined by '-' or ':'; MODE: 0..3 or low|high|change|keep\n"
    "       ringwatch-cli --help | --version\n"
    "T: \"yyyy-MM-dd HH:mm:ss\" (both bounds included)\n"
    "S: --duration 0..2000000, --save-interval and --stats-every 1..86400 seconds\n"
    "Options a command does not take are refused.\n"
    "FILE rows: batch-ip MAC,IP[,MASK[,GATEWAY]]; batch-restart MAC; batch-monitor-ip MAC,IP\n";

// One device command after the search; returns the exit code.
int RunDeviceCommand(rw::cli::Session &session)
{
    using Kind = rw::DeviceCommandRequest::Kind;
    const rw::cli::Options &o = session.options;
    rw::DeviceCommandRequest request;
    QStringList args = o.args;
    if (o.command == QLatin1String("set-ip"))
        request.kind = Kind::SetIp;
    else if (o.command == QLatin1String("set-name"))
        request.kind = Kind::SetName;
    else if (o.command == QLatin1String("reset"))
        request.kind = Kind::Reset;
    else if (o.command == QLatin1String("alarm-inputs"))
        request.kind = Kind::AlarmInputs;
    else
        request.kind = args.takeFirst() == QLatin1String("on") ? Kind::WebOn : Kind::WebOff;
    request.mac = args.takeFirst();
    request.args = args;
    request.acceptConflict = o.yes;
    rw::NeighbourTableArp arp = rw::ConsoleArp(session.Core());
    const rw::DeviceCommandOutcome outcome = rw::RunDeviceCommand(session.Core(), request, arp);
    if (o.json) {
        const QByteArray json = "{\"ok\": " + QByteArray(outcome.code == 0 ? "true" : "false") +
                                ", \"code\": " + QByteArray::number(outcome.code) +
                                ", \"message\": " + rw::JsonString(outcome.message) + "}\n";
        std::fputs(json.constData(), stdout);
    } else if (outcome.code != rw::DeviceCommandOutcome::Refused) {
        std::fprintf(stdout, "%s\n", rw::TerminalSafe(outcome.message).toUtf8().constData());
    }
    if (outcome.code == rw::DeviceCommandOutcome::Refused)
        std::fprintf(stderr, "ringwatch-cli: %s\n", rw::TerminalSafe(outcome.message).toUtf8().constData());
    return outcome.code;
}

// The element lists of the analysis as readable lines.
QString TopologyText(const QJsonObject &t)
{
    QStringList out;
    const auto members = [](const QJsonObject &e) {
        QStringList keys;
        for (const QJsonValue &m : e.value(QStringLiteral("members")).toArray())
            keys << m.toString();
        return keys.join(QStringLiteral(" - "));
    };
    for (const char *kind : {"rings", "couplingLines", "lines"})
        for (const QJsonValue &v : t.value(QLatin1String(kind)).toArray())
            out << QStringLiteral("%1 %2: %3")
                       .arg(QLatin1String(kind))
                       .arg(v.toObject().value(QStringLiteral("ringId")).toVariant().toString(), members(v.toObject()));
    QStringList singles;
    for (const QJsonValue &v : t.value(QStringLiteral("singlePoints")).toArray())
        singles << v.toString();
    if (!singles.isEmpty())
        out << QStringLiteral("singlePoints: ") + singles.join(QLatin1Char(' '));
    out << QStringLiteral("devices %1, links %2, analysis %3")
               .arg(t.value(QStringLiteral("devices")).toArray().size())
               .arg(t.value(QStringLiteral("links")).toArray().size())
               .arg(t.value(QStringLiteral("ok")).toBool() ? QStringLiteral("ok") : QStringLiteral("failed"));
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

int main(int argc, char **argv)
{
    // --help and --version answer before anything is set up.
    {
        QStringList args;
        for (int i = 0; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        const QString early = rw::cli::ParseOptions(args, QString()).error;
        if (early == QLatin1String("usage")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (early == QLatin1String("version")) {
            std::printf("%s\n", qPrintable(rw::VersionText(QStringLiteral("ringwatch-cli"))));
            return 0;
        }
    }
    // Drawing the pictures needs fonts, without a screen.
    bool svg = false;
    for (int i = 1; i < argc; ++i)
        svg = svg || std::strcmp(argv[i], "--svg") == 0 || std::strcmp(argv[i], "--png") == 0;
    if (svg && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app(svg ? new QGuiApplication(argc, argv) : new QCoreApplication(argc, argv));
    const rw::cli::Options options =
        rw::cli::ParseOptions(QCoreApplication::arguments(), QCoreApplication::applicationDirPath());
    if (!options.error.isEmpty()) {
        if (options.error == QLatin1String("usage")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (options.error == QLatin1String("version")) {
            std::printf("%s\n", qPrintable(rw::VersionText(QStringLiteral("ringwatch-cli"))));
            return 0;
        }
        std::fprintf(stderr, "ringwatch-cli: %s\n%s", rw::TerminalSafe(options.error).toUtf8().constData(),
                     kUsage);
        return rw::cli::IsDeviceCommand(options.command) || rw::cli::IsBatchCommand(options.command)
                   ? rw::DeviceCommandOutcome::Refused
                   : 1;
    }

    // An installed program's first start: its files go into the user's data folder.
    if (const QString failed = rw::SeedAppHome(options.home, QCoreApplication::applicationDirPath());
        !failed.isEmpty())
        std::fprintf(stderr, "ringwatch-cli: %s\n", rw::TerminalSafe(failed).toUtf8().constData());
    if (!rw::GbkAvailable()) {
        std::fputs("ringwatch-cli: no GBK (code page 936) converter is installed (iconv)\n", stderr);
        return 2;
    }
    rw::cli::Session session(options);
    if (options.command == QLatin1String("alarms"))
        return rw::cli::RunAlarms(session);
    if (options.command == QLatin1String("user"))
        return rw::cli::RunUser(session);
    if (options.command == QLatin1String("db"))
        return rw::cli::RunDb(session);
    if (rw::cli::IsBatchCommand(options.command))
        return rw::cli::RunBatch(session);
    try {
        session.Search();
    } catch (const rw::Error &e) {
        std::fprintf(stderr, "ringwatch-cli: %s\n", rw::TerminalSafe(e.message()).toUtf8().constData());
        return 2;
    }
    if (options.command == QLatin1String("monitor"))
        return rw::cli::RunMonitor(session);
    if (rw::cli::IsDeviceCommand(options.command)) {
        const int code = RunDeviceCommand(session);
        std::fputs(session.AlarmLines().toUtf8().constData(), stderr);
        return code;
    }
    // The alarm rows of the run (repeated addresses, reports) go with the messages.
    std::fputs(session.AlarmLines().toUtf8().constData(), stderr);
    if (options.command == QLatin1String("topology")) {
        const QJsonObject topology = rw::BuildTopologyHeadless(session.Core().builder);
        if (options.json)
            std::fputs(QJsonDocument(topology).toJson(QJsonDocument::Indented).constData(), stdout);
        else
            std::fputs(TopologyText(topology).toUtf8().constData(), stdout);
        QString error;
        const rw::DiagramDocument &diagram = session.Core().diagram;
        const bool written =
            (options.svgFile.isEmpty() ||
             rw::WriteDiagramPicture(diagram, options.svgFile, QStringLiteral("SVG"), 1.0, -1, &error)) &&
            (options.pngFile.isEmpty() ||
             rw::WriteDiagramPicture(diagram, options.pngFile, QStringLiteral("PNG"), 1.0, -1, &error)) &&
            (options.dxfFile.isEmpty() || rw::WriteDiagramDxf(diagram, options.dxfFile, &error));
        if (!written) {
            std::fprintf(stderr, "ringwatch-cli: %s\n", rw::TerminalSafe(error).toUtf8().constData());
            return 1;
        }
        return 0;
    }
    if (options.json)
        session.WriteDevicesJson(stdout);
    else
        std::fputs(session.DevicesTable().toUtf8().constData(), stdout);
    return 0;
}
