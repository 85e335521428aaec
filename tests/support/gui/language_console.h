#pragma once

#include "app/UMain.h"
#include "console/core_session.h"
#include "fake_messages.h"
#include "storage/untDM.h"
#include "temp_home.h"

#include <memory>

namespace rwtest {

// A console run in a temporary app home with a real data module, settings
// file, language, catalog and alarm list: the core session the main window
// and the dialogs need to be translated. The main window is made on first
// use; its search button only counts.
struct LanguageConsole
{
    explicit LanguageConsole(quint16 langId = 0, TempHome::Contents contents = TempHome::WithSys);

    // Writes LangID to the settings file and loads it as start-up does.
    void loadLangId(quint16 id);
    rw::TFrmMain &window();
    QString langFile(const QString &name) const { return home.sysFile(name); }

    TempHome home;
    bool langIdWritten;
    FakeMessages messages;
    FakeClock clock;
    std::unique_ptr<rw::TfrmDM> dm;
    std::unique_ptr<rw::CoreSession> session;
    rw::Console &console;
    rw::Settings *settings;
    rw::Language *language;
    rw::MessageCatalog *catalog;
    rw::AlarmList &alarms;
    rw::DeviceTreeModel &tree;
    QString systemLanguage = QStringLiteral("中文(中国)");
    rw::MainWindowOptions options;
    std::unique_ptr<rw::TFrmMain> main;
    int searches = 0;
};

// Shows every form of the console once (the main window, then each dialog),
// so that each translator reads (and, with AutoCreateMode, writes) every key
// it has. A new dialog is added here.
void ShowEveryForm(LanguageConsole &console);

} // namespace rwtest
