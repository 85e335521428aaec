#include "language_console.h"

#include "app/UPublish.h"
#include "devices/gui/UAddIP.h"
#include "devices/gui/UFilterDevice.h"
#include "devices/gui/UWait.h"
#include "i18n/gui/untSetLang.h"
#include "storage/profile_file.h"

#include <QApplication>

namespace rwtest {

LanguageConsole::LanguageConsole(quint16 langId, TempHome::Contents contents) : home(contents)
{
    console.home = home.home();
    console.messages = &messages;
    console.clock = &clock;
    dm = std::make_unique<rw::TfrmDM>(console.home, messages, QString(), &clock);
    dm->ConnectDatabase();
    settings = std::make_unique<rw::Settings>(console.home, &clock);
    language = std::make_unique<rw::Language>(console, dm.get());
    catalog = std::make_unique<rw::MessageCatalog>(language.get());
    // The registry makes the tree root before the language is loaded.
    tree.appendRow(new QStandardItem(rw::MessageCatalog::defaultText("N_DeviceNum") + QStringLiteral("0")));
    loadLangId(langId);

    ctx.console = &console;
    ctx.catalog = catalog.get();
    ctx.alarms = &alarms;
    ctx.deviceTree = &tree;
    ctx.language = language.get();
    ctx.settings = settings.get();
    ctx.testPassword = [] { return QStringLiteral("secret"); };
    ctx.systemLanguageName = [this] { return systemLanguage; };
}

void LanguageConsole::loadLangId(quint16 id)
{
    rw::ProfileFile(settings->fileName()).writeInteger(QStringLiteral("Lang"), QStringLiteral("LangID"), id);
    console.langId = settings->LoadLangID(*dm, console.langId);
}

rw::TFrmMain &LanguageConsole::window()
{
    if (!main) {
        main = std::make_unique<rw::TFrmMain>(ctx);
        main->onSearch = [this] { ++searches; };
        main->show();
    }
    return *main;
}

void ShowEveryForm(LanguageConsole &c)
{
    rw::TFrmMain &main = c.window();
    auto showOnce = [](QDialog &d) {
        d.show();
        QApplication::processEvents();
        d.close();
    };
    {
        rw::TfrmSetLang d(c.language.get(), *c.settings, &main);
        showOnce(d);
    }
    {
        rw::TFrmPublish d(c.language.get(), &main);
        showOnce(d);
    }
    {
        rw::TFrmWait d(nullptr, QStringLiteral("正在搜索请稍后．．．"), {}, c.language.get());
        showOnce(d);
    }
    {
        rw::TFrmFilterDevice d(*c.settings, c.messages, *c.catalog, &main, c.language.get());
        showOnce(d);
    }
    {
        rw::TFrmAddIP::Context ctx;
        ctx.messages = &c.messages;
        ctx.catalog = c.catalog.get();
        ctx.deviceTree = &c.tree;
        ctx.language = c.language.get();
        rw::TFrmAddIP d(ctx, {QStringLiteral("192.168.1.9")}, &main);
        showOnce(d);
    }
}

} // namespace rwtest
