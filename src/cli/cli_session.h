#pragma once

// What one run of ringwatch-cli works with: the same core objects the window
// uses (console, registry, endpoint, dispatcher), without any widget.

#include "common/json_writer.h"
#include "console/core_session.h"
#include "storage/untDM.h"

#include <QStringList>
#include <cstdio>
#include <memory>

namespace rw::cli {

// The longest --duration: about 23 days (longer watches run without one and
// end on a signal); --save-interval and --stats-every at most a day.
inline constexpr qint64 kMaxDurationS = 2000000;
inline constexpr qint64 kMaxIntervalS = 86400;

struct Options
{
    QString home;          // --home, default the executable's folder
    QString bindAddress;   // --bind
    QString command;       // "search", "topology", or a device command
    QStringList args;      // what follows a device command
    QString searchType;    // --type, empty: from the settings file
    bool json = false;     // --json
    QString svgFile;       // --svg (topology)
    QString pngFile;       // --png (topology)
    QString dxfFile;       // --dxf (topology)
    bool yes = false;      // --yes: a device command goes on despite an address conflict
    qint64 durationS = -1; // --duration (monitor): seconds of watching; -1 until interrupted
    bool save = false;     // --save (monitor): store the rows in the alarm log
    int saveIntervalS = 60; // --save-interval (monitor --save)
    int statsEveryS = 0;    // --stats-every (monitor): a counters line on standard error every S seconds
    // alarms query|delete|import
    QString alarmsAction;
    QString from, to;      // --from, --to: "yyyy-MM-dd HH:mm:ss"
    QString device;        // --device PREFIX
    QString consoleFilter; // --console NAME
    QString dbAction;      // db init|check
    QString alarmType;     // --type TEXT (for alarms; search commands take 00|11|12)
    QString exportFile;    // --export FILE.xls|FILE.xlsx
    bool all = false;      // --all (alarms delete): the whole log, on purpose
    bool dryRun = false;   // --dry-run (alarms delete): count, delete nothing
    // batch-ip, batch-restart, batch-monitor-ip
    QString csvFile;       // --csv FILE
    int retries = 3;       // --retries N (0..10)
    int timeoutS = 4;      // --timeout S (1..15)
    bool noConflictCheck = false; // --no-conflict-check
    bool allowDuplicates = false; // --allow-duplicates
    // user set NAME | user clear
    QString userAction;
    QString userName;
    bool passwordStdin = false; // --password-stdin
    QString error;         // set when the command line is wrong
};

// Reads the command line. Each command takes the options of one table
// (cli_session.cpp); any other option is refused: error says which and why.
Options ParseOptions(const QStringList &args, const QString &executableDir);

// set-ip, set-name, reset, web, alarm-inputs.
bool IsDeviceCommand(const QString &command);

// Messages go to standard error: a command line tool has no boxes to show.
class StderrMessages : public MessageService
{
public:
    void plain(const QString &text) override;
    void information(const QString &text) override;
    bool confirm(const QString &text) override;
    void standardInformation(const QString &text) override;
    void standardError(const QString &text) override;
    bool standardConfirmation(const QString &text) override;
    bool warningOkCancel(const QString &title, const QString &text) override;
    std::optional<QString> inputText(const QString &title, const QString &prompt, const QString &initial) override;
};

// One run of the tool: the console's core session, with the database for
// the language when the app home has one.
struct Session
{
    explicit Session(const Options &options);

    // Binds the endpoint (the --bind address, else the adapter chosen in the
    // settings) and searches as the search button does. Throws NetworkError.
    void Search();

    // The alarm rows the run raised (reports that came in while nothing was
    // pending, repeated addresses), one line each, fields separated by TAB.
    QString AlarmLines() const;

    // The registry's devices in tree order, as plain text or as one JSON array
    // (written to out in chunks as it is made, or returned whole).
    QString DevicesTable() const;
    QByteArray DevicesJson() const;
    void WriteDevicesJson(std::FILE *out) const;

    Options options;
    StderrMessages messages;
    SystemClock clock;
    std::unique_ptr<TfrmDM> dataModule; // null when the home has no database

    // The core session, made at first use: the alarm log and user commands
    // need only the settings and the database.
    CoreSession &Core();
    bool hasCore() const { return bool(m_core); }

private:
    std::unique_ptr<CoreSession> m_core;
};

} // namespace rw::cli
