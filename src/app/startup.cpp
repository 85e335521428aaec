#include "app/startup.h"

#include "alarms/alarm_list.h"
#include "app/UMain.h"
#include "app/application.h"
#include "app/message_boxes.h"
#include "app/single_instance.h"
#include "common/console.h"
#include "common/console_message.h"
#include "common/errors.h"
#include "devices/gui/search_controller.h"
#include "devices/registry.h"
#include "devices/test_device_file.h"
#include "i18n/language.h"
#include "i18n/message_catalog.h"
#include "protocol/reply_dispatcher.h"
#include "protocol/udp_endpoint.h"
#include "storage/adapter_info.h"
#include "storage/error_log.h"
#include "storage/profile_file.h"
#include "storage/settings.h"
#include "storage/untDM.h"
#include "topology/diagram/diagram_document.h"
#include "topology/diagram/gui/diagram_view.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QHostAddress>
#include <QScreen>
#include <QStandardItemModel>
#include <cstdio>

namespace rw {

CommandLine ParseCommandLine(const QStringList &args, const QString &executableDir)
{
    CommandLine cl;
    cl.home = executableDir;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        auto value = [&](const char *opt) -> QString {
            if (i + 1 >= args.size()) {
                cl.error = QStringLiteral("%1 needs a value").arg(QLatin1String(opt));
                return {};
            }
            return args.at(++i);
        };
        if (a == QLatin1String("--home")) {
            cl.home = value("--home");
        } else if (a == QLatin1String("--bind")) {
            cl.bindAddress = value("--bind");
            QHostAddress probe;
            if (cl.error.isEmpty() &&
                (!probe.setAddress(cl.bindAddress) || probe.protocol() != QAbstractSocket::IPv4Protocol))
                cl.error = QStringLiteral("--bind needs an IPv4 address, not '%1'").arg(cl.bindAddress);
        } else if (a == QLatin1String("--search")) {
            cl.search = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            cl.error = QStringLiteral("usage");
        } else {
            cl.error = QStringLiteral("unknown option '%1'").arg(a);
        }
        if (!cl.error.isEmpty())
            break;
    }
    if (cl.error.isEmpty())
        cl.home = QDir(cl.home).absolutePath();
    return cl;
}

int RunConsole(int argc, char **argv)
{
    RingwatchApplication app(argc, argv);
    const CommandLine cl = ParseCommandLine(app.arguments(), QCoreApplication::applicationDirPath());
    if (!cl.error.isEmpty()) {
        std::fprintf(stderr, "%s\nusage: ringwatch [--home DIR] [--bind IP] [--search]\n", qPrintable(cl.error));
        return cl.error == QLatin1String("usage") ? 0 : 2;
    }

    MessageBoxes boxes;
    SystemClock clock;
    Console console;
    console.home = AppHome(cl.home);
    console.messages = &boxes;
    console.clock = &clock;
    console.bindAddress = cl.bindAddress;
    Settings settings(console.home, &clock);
    ErrorLog errorLog(console.home, &clock);

    // A second start only brings the running console to the front.
    SingleInstance instance;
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

    // Without its database the console does not start.
    TfrmDM dm(console.home, boxes, settings.ReadDatabasePassword(), &clock);
    if (!dm.ConnectDatabase())
        return 1;
    app.setErrorHandler([&errorLog](const QString &line) { errorLog.LogError(line); });

    // The language lives in the console (id) and the data module (files).
    Language language(console, &dm);
    MessageCatalog catalog(&language);
    AlarmList alarms;
    QStandardItemModel tree;
    UdpEndpoint endpoint;
    DiagramDocument diagram;
    DeviceRegistry registry(diagram, tree, catalog, boxes, alarms, console.home, clock);
    ReplyDispatcher::Services replyServices;
    replyServices.langTxt = [&catalog](int n) { return catalog.LangTxt(n); };
    replyServices.localAddress = [&console] { return LocalAddressFor(console.bindAddress); };
    replyServices.localNetmask = [&console] { return LocalNetmaskFor(console.bindAddress); };
    replyServices.markers = settings.ReadSwitchModelMarkers();
    ReplyDispatcher dispatcher(console, registry, alarms, catalog, endpoint, replyServices);
    auto *view = new DiagramView(&diagram); // owned by the main window once placed

    console.langId = settings.LoadLangID(dm, console.langId);

    MainWindowContext ctx;
    ctx.console = &console;
    ctx.catalog = &catalog;
    ctx.language = &language;
    ctx.settings = &settings;
    ctx.alarms = &alarms;
    ctx.deviceTree = &tree;
    ctx.diagram = &diagram;
    ctx.diagramView = view;
    ctx.registry = &registry;
    ctx.endpoint = &endpoint;
    ctx.dispatcher = &dispatcher;
    ctx.readCaption = [&]() -> std::pair<QString, QString> {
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
    ctx.adapterAddress = [&settings] { return AdapterAddressForMac(settings.ReadAdapterMac()); };
    ctx.testPassword = [&settings, &clock] { return settings.TestPassword(clock.now().date()); };
    ctx.logError = [&errorLog](const QString &text) { errorLog.LogError(text); };

    TFrmMain main(ctx);
    boxes.setParentWidget(&main);

    SearchController::Context searchCtx;
    searchCtx.main = &main;
    searchCtx.console = &console;
    searchCtx.registry = &registry;
    searchCtx.sender = &endpoint;
    searchCtx.settings = &settings;
    searchCtx.catalog = &catalog;
    searchCtx.language = &language;
    searchCtx.buildDiagram = [&main](bool quiet) { main.BuildDiagramAfterSearch(quiet); };
    searchCtx.addTestDevices = [&main, &registry] {
        const QString first = main.Memo2->document()->firstBlock().text();
        for (const AnnouncementRecord &r : GenerateTestDevices(TestDeviceCount(first)))
            registry.AddDevice(r);
    };
    auto *search = new SearchController(searchCtx); // owned by the main window
    main.onSearch = [search] { search->ToolButton7Click(); };
    main.showWaitDialog = [search] { search->ShowWaitDialog(); };
    main.onCommand = [search](const QString &name) { search->handleCommand(name); };
    search->LoadManualListIntoCBIP();
    QObject::connect(&instance, &SingleInstance::activationRequested, &main,
                     [&main] { QCoreApplication::postEvent(&main, new ConsoleMessageEvent(256, 0)); });
    instance.listen(main.windowTitle());
    // Without a window manager (Xvfb) "maximized" means nothing: size it by hand.
    if (QScreen *screen = main.screen())
        main.setGeometry(screen->availableGeometry());
    main.showMaximized();
    if (cl.search) // the same console message the language dialog sends
        QCoreApplication::postEvent(&main, new ConsoleMessageEvent(1, 1));
    const int rc = app.exec();
    instance.release();
    return rc;
}

} // namespace rw
