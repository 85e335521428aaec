/*
 * Builds a whole console for GUI tests in one language. It writes the language id into a temporary
 * home's settings, connects a data module, and builds a CoreSession whose parts are exposed as
 * members; the main window is made only on first use. ShowEveryForm opens each dialog once,
 * processes events and closes it, so each dialog's construction and text loading run under the
 * chosen language.
 */
#include "language_console.h"

#include "alarms/gui/UAlarmQuery.h"
#include "alarms/gui/USaveInTime.h"
#include "alarms/gui/alarm_menu_controller.h"
#include "app/UInput.h"
#include "app/UPublish.h"
#include "app/USelectIp.h"
#include "app/UUser.h"
#include "app/user_controller.h"
#include "config/gui/UAddDevice.h"
#include "config/gui/UAlarmType.h"
#include "config/gui/UAllIp.h"
#include "config/gui/UAllManageIP.h"
#include "config/gui/UAllRestart.h"
#include "config/gui/UDeviceName.h"
#include "config/gui/UIP.h"
#include "config/gui/batch_controller.h"
#include "devices/gui/UFilterDevice.h"
#include "devices/gui/UWait.h"
#include "i18n/gui/untSetLang.h"
#include "storage/profile_file.h"

#include <QApplication>

namespace rwtest {

namespace {

// Returns a bool only so the call can sit in the constructor's initializer list, after home and
// before the data module and session are built.
bool writeLangId(const TempHome &home, quint16 id)
{
    rw::ProfileFile(home.home().settingsFile())
        .writeInteger(QStringLiteral("Lang"), QStringLiteral("LangID"), id);
    return true;
}

// The result of ConnectDatabase is not checked here.
std::unique_ptr<rw::TfrmDM> connectedDataModule(const TempHome &home, FakeMessages &messages,
                                                FakeClock &clock)
{
    auto dm = std::make_unique<rw::TfrmDM>(home.home(), messages, QString(), &clock);
    dm->ConnectDatabase();
    return dm;
}

} // namespace

LanguageConsole::LanguageConsole(quint16 langId, TempHome::Contents contents)
    : home(contents), langIdWritten(writeLangId(home, langId)),
      dm(connectedDataModule(home, messages, clock)),
      session(std::make_unique<rw::CoreSession>(rw::CoreSession::Options{home.home(), QString()}, messages,
                                                clock, dm.get())),
      console(session->console), settings(&session->settings), language(&session->language),
      catalog(&session->catalog), alarms(session->alarms), tree(session->tree)
{
    // The language-name lambda reads systemLanguage when called, so a test can change it after
    // construction.
    options.testPassword = [] { return QStringLiteral("secret"); };
    options.systemLanguageName = [this] { return systemLanguage; };
}

// Writes the new id into the settings, then loads it again through Settings with the data module,
// updating console.langId.
void LanguageConsole::loadLangId(quint16 id)
{
    writeLangId(home, id);
    console.langId = settings->LoadLangID(*dm, console.langId);
}

rw::TFrmMain &LanguageConsole::window()
{
    // The window is built on the first call only. ToolButton7 is registered to count into
    // searches, so tests can see it was triggered without running a real search.
    if (!main) {
        main = std::make_unique<rw::TFrmMain>(*session, options);
        main->commands().add(QStringLiteral("ToolButton7"), [this] { ++searches; });
        main->show();
    }
    return *main;
}

void ShowEveryForm(LanguageConsole &c)
{
    rw::TFrmMain &main = c.window();
    // processEvents lets the shown dialog handle its pending events before it is closed.
    auto showOnce = [](QDialog &d) {
        d.show();
        QApplication::processEvents();
        d.close();
    };
    {
        rw::TfrmSetLang d(c.language, *c.settings, &main);
        showOnce(d);
    }
    {
        rw::TFrmPublish d(c.language, &main);
        showOnce(d);
    }
    {
        // The wait form gets null pointers for its first two arguments, so it shows only its text.
        rw::TFrmWait d(nullptr, nullptr, QStringLiteral("正在搜索请稍后．．．"), {}, c.language);
        showOnce(d);
    }
    {
        rw::TFrmFilterDevice d(*c.settings, c.messages, *c.catalog, &main, c.language);
        showOnce(d);
    }
    {
        rw::TFrmAddIP::Context ctx;
        ctx.messages = &c.messages;
        ctx.catalog = c.catalog;
        ctx.language = c.language;
        rw::TFrmAddIP d(ctx, {QStringLiteral("192.168.1.9")}, &main);
        showOnce(d);
    }
    {
        rw::TFrmSelectIp d(c.console, *c.catalog, &main, c.language);
        showOnce(d);
    }
    {
        rw::TFrmSaveInTime d(*c.settings, c.messages, *c.catalog, *main.alarmMenu().folders, c.language,
                             &main);
        showOnce(d);
    }
    {
        rw::AlarmQueryContext ctx;
        ctx.messages = &c.messages;
        ctx.catalog = c.catalog;
        ctx.language = c.language;
        ctx.dm = c.dm.get();
        rw::TFrmAlarmQuery d(ctx, &main);
        showOnce(d);
    }
    // The device menu's dialogs, made once and kept by their controller.
    showOnce(main.deviceMenu().addressDialog());
    showOnce(main.deviceMenu().nameDialog());
    showOnce(main.deviceMenu().alarmInputDialog());
    // The login, kept by the user controller, and the user dialog.
    showOnce(main.users().loginDialog());
    {
        rw::TFrmUser d(main.users().users(), c.messages, *c.catalog, c.language, &main);
        showOnce(d);
    }
    // The batch dialogs, likewise kept by theirs.
    showOnce(main.batches().addressDialog());
    showOnce(main.batches().restartDialog());
    showOnce(main.batches().monitoringDialog());
}

} // namespace rwtest
