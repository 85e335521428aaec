#include "app/startup.h"

#include "app/user_controller.h"

#include "app/UMain.h"
#include "app/application.h"
#include "app/message_boxes.h"
#include "app/single_instance.h"
#include "common/console_message.h"
#include "common/errors.h"
#include "common/gbk.h"
#include "console/command_line.h"
#include "console/core_session.h"
#include "storage/error_log.h"
#include "storage/profile_file.h"
#include "storage/settings.h"
#include "storage/untDM.h"

#include <QDir>
#include <QScreen>
#include <cstdio>

namespace rw {

namespace {

const char kConsoleUsage[] =
    "usage: ringwatch [--home DIR] [--bind IP] [--search] [--help] [--version]\n"
    "  --home DIR  the folder holding sys/ (default: the program's folder, or for an\n"
    "              installed console ~/.local/share/ringwatch, seeded on first start)\n"
    "  --bind IP   bind the UDP endpoint to this address instead of the adapter's\n"
    "  --search    start a search as soon as the window shows\n";

} // namespace

CommandLine ParseCommandLine(const QStringList &args, const QString &executableDir)
{
    CommandLine cl;
    CommonOptions common{DefaultAppHome(executableDir), QString()};
    for (int i = 1; i < args.size() && cl.error.isEmpty(); ++i) {
        const QString &a = args.at(i);
        if (TakeCommonOption(args, i, common, cl.error))
            continue;
        if (a == QLatin1String("--search"))
            cl.search = true;
        else if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            cl.error = QStringLiteral("usage");
        else if (a == QLatin1String("--version"))
            cl.error = QStringLiteral("version");
        else
            cl.error = QStringLiteral("unknown option '%1'").arg(a);
    }
    cl.bindAddress = common.bindAddress;
    cl.home = cl.error.isEmpty() ? QDir(common.home).absolutePath() : common.home;
    return cl;
}

int RunConsole(int argc, char **argv, const std::function<void(MessageBoxes &)> &prepareBoxes)
{
    RingwatchApplication::prepareProcess();
    RingwatchApplication app(argc, argv);
    const CommandLine cl = ParseCommandLine(app.arguments(), QCoreApplication::applicationDirPath());
    if (cl.error == QLatin1String("version")) {
        std::printf("%s\n", qPrintable(VersionText(QStringLiteral("ringwatch"))));
        return 0;
    }
    if (cl.error == QLatin1String("usage")) {
        std::fputs(kConsoleUsage, stdout);
        return 0;
    }
    if (!cl.error.isEmpty()) {
        std::fprintf(stderr, "%s\n%s", qPrintable(cl.error), kConsoleUsage);
        return 2;
    }
    // An installed console's first start: its files go into the user's data folder.
    if (const QString failed = SeedAppHome(cl.home, QCoreApplication::applicationDirPath()); !failed.isEmpty())
        std::fprintf(stderr, "ringwatch: %s\n", qPrintable(failed));

    MessageBoxes boxes;
    if (prepareBoxes)
        prepareBoxes(boxes);
    // Every file the console keeps is GBK; without a converter it would
    // write them in another code page.
    if (!GbkAvailable()) {
        boxes.standardError(QStringLiteral("No GBK (code page 936) converter is installed (iconv): "
                                           "the console cannot read or write its files."));
        return 1;
    }
    SystemClock clock;
    const AppHome home(cl.home);
    Settings settings(home, &clock);
    ErrorLog errorLog(home, &clock);

    // A second start only brings the running console to the front.
    SingleInstance instance;
    if (SingleInstance::runtimeDir().isEmpty()) {
        boxes.standardError(QStringLiteral("No runtime folder of this user's own (XDG_RUNTIME_DIR) for the "
                                           "single-instance lock: the console does not start."));
        return 1;
    }
    if (!instance.acquire()) {
        QString caption;
        try {
            caption = settings.ReadCaptionRuleSecondInstance().windowCaption;
        } catch (const Error &e) {
            errorLog.LogError(e.message());
        }
        if (!caption.isEmpty())
            SingleInstance::activateRunning(caption);
        return 0;
    }

    // Without its database file the console does not start. A shared log's
    // server that cannot be reached is said, and the console watches anyway:
    // the alarms wait in the list and the saves reach the server once it is
    // back.
    TfrmDM dm(home, boxes, settings.ReadDatabase(), &clock);
    if (!dm.ConnectDatabase() && dm.driver().name() == kSqliteDriver)
        return 1;
    app.setErrorHandler([&errorLog](const QString &line) { errorLog.LogError(line); });

    CoreSession session({home, cl.bindAddress}, boxes, clock, &dm);

    MainWindowOptions options;
    options.openEndpoint = true;
    options.readCaption = [&]() -> std::pair<QString, QString> {
        try {
            const CaptionRule rule = settings.ReadCaptionRule();
            boxes.setApplicationTitle(rule.applicationTitle);
            return {rule.applicationTitle, rule.windowCaption};
        } catch (const Error &e) {
            errorLog.LogError(e.message());
            const QString title = ProfileFile(settings.fileName())
                                      .readString(QStringLiteral("sys"), QStringLiteral("MainCaption"),
                                                  QStringLiteral("Raduvedov_AD"));
            return {title, title};
        }
    };

    TFrmMain main(session, options);
    boxes.setParentWidget(&main);
    QObject::connect(&instance, &SingleInstance::activationRequested, &main,
                     [&main] { QCoreApplication::postEvent(&main, new ConsoleMessageEvent(256, 0)); });
    instance.listen(main.windowTitle());
    // Without a window manager (Xvfb) "maximized" means nothing: size it by hand.
    if (QScreen *screen = main.screen())
        main.setGeometry(screen->availableGeometry());
    main.showMaximized();
    // A protected console waits for its user (or ends when the login is cancelled).
    main.users().StartLogin();
    if (cl.search) // the same console message the language dialog sends
        QCoreApplication::postEvent(&main, new ConsoleMessageEvent(1, 1));
    const int rc = app.exec();
    instance.release();
    return rc;
}

} // namespace rw
