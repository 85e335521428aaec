/*
 * Checks the main window's texts for each language a LanguageConsole can start with, and for
 * switching through the language dialog. It also checks the alarm list's keys and its menu
 * actions. expectTexts compares eleven texts against an Expected set, drawn from tool buttons, the
 * status bar, menus, the alarm header, the tree root and the text table. kChinese and kEnglish are
 * the base sets that tests copy and adjust. answerLanguageDialog must be called before the click
 * that opens the modal dialog, because its zero-delay timer only runs inside that dialog's event
 * loop.
 */
#include "alarms/alarm_list.h"
#include "alarms/gui/alarm_list_view.h"
#include "app/UMain.h"
#include "devices/test_device_file.h"
#include "common/gbk.h"
#include "gui/language_console.h"
#include "i18n/gui/untSetLang.h"
#include "storage/profile_file.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include "gui/window_parts.h"

#include <gtest/gtest.h>

using namespace rw;
using rwtest::LanguageConsole;

namespace {

QString actionText(const TFrmMain &w, const char *name)
{
    // A missing action gives a marker text, so the comparison fails instead of crashing on a null
    // pointer.
    const QAction *a = w.findChild<QAction *>(name);
    return a ? a->text() : QStringLiteral("<none>");
}

QString readLog(const LanguageConsole &c)
{
    // A missing or unreadable log reads as empty, which the English start-up test relies on.
    QFile f(c.home.home().errorLogFile());
    return f.open(QIODevice::ReadOnly) ? fromGbk(f.readAll()) : QString();
}

struct Expected
{
    // One field per text that expectTexts compares, in the same order as the initialisers of
    // kChinese and kEnglish.
    QString search, hint, panel0, chRef, label1, langItem, popup, alarmMenu, column0, root, langTxt186;
};

void expectTexts(LanguageConsole &c, const Expected &e)
{
    TFrmMain &w = c.window();
    EXPECT_EQ(rwtest::part<QToolButton>(w, "ToolButton7")->text(), e.search);
    // The hint of a tool button is its (translated) caption.
    EXPECT_EQ(w.findChild<QToolButton *>("ToolButton9")->text(), e.hint);
    EXPECT_EQ(rwtest::part<QToolButton>(w, "ToolButton7")->toolTip(), e.search);
    EXPECT_EQ(w.statusPanelText(0), e.panel0);
    EXPECT_EQ(rwtest::part<QCheckBox>(w, "ChRef")->text(), e.chRef);
    EXPECT_EQ(rwtest::part<QLabel>(w, "Label1")->text(), e.label1);
    EXPECT_EQ(actionText(w, "N_Lang"), e.langItem);
    EXPECT_EQ(actionText(w, "IP1"), e.popup);
    EXPECT_EQ(actionText(w, "N_ClearAlarms"), e.alarmMenu);
    EXPECT_EQ(c.alarms.headerData(0, Qt::Horizontal).toString(), e.column0);
    EXPECT_EQ(c.tree.rootText(), e.root);
    EXPECT_EQ(c.catalog->LangTxt(186), e.langTxt186);
}

const Expected kChinese{QStringLiteral("搜索设备"), QStringLiteral("用户设置"), QStringLiteral("IP地址"),
                        QStringLiteral("自动刷新拓扑图"), QStringLiteral("刷新时间间隔："), QStringLiteral("语言设置"),
                        QStringLiteral("IP地址"), QStringLiteral("清除告警消息"), QStringLiteral("消息类型"),
                        QStringLiteral("设备数量：0"), QStringLiteral("普通端口消息")};
const Expected kEnglish{"Search", "Users", "IP Address", "Auto Refresh Topology", "Refresh interval:",
                        "Language", "IP Address", "Clear Alarm Messages", "Message Type", "Devices: 0",
                        "Port message"};

// Answers the language dialog when it opens: picks a language id and OK,
// or Cancel for -1.
void answerLanguageDialog(int langId, QStringList *rows = nullptr)
{
    // The dialog's rows are collected before answering, so the caller can check which languages
    // were offered. A failing ASSERT here only leaves the lambda.
    QTimer::singleShot(0, [langId, rows] {
        auto *d = qobject_cast<TfrmSetLang *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        if (rows)
            for (int r = 0; r < d->DBLookupListBox1->model()->rowCount(); ++r)
                *rows << d->DBLookupListBox1->model()->index(r, 0).data().toString();
        if (langId < 0) {
            d->btnCancelClick();
            return;
        }
        ASSERT_TRUE(d->selectLangId(langId));
        d->btnOKClick();
    });
}

} // namespace

TEST(MainWindowLanguage, StartedInChineseOrEnglish)
{
    LanguageConsole chinese(0);
    expectTexts(chinese, kChinese);
    EXPECT_EQ(chinese.console.alarmTimeFormat, DefaultAlarmTimeFormat());

    LanguageConsole english(1);
    expectTexts(english, kEnglish);
    EXPECT_EQ(english.console.alarmTimeFormat, QString()); // the system's form from now on
    EXPECT_EQ(english.catalog->GetMsgText("N_OptSuccess"), "Operation succeeded!");
    EXPECT_EQ(english.window().windowTitle(), QStringLiteral("Raduvedov_AD V1.4.7build190513R"));
    EXPECT_EQ(readLog(english), QString());
}

TEST(MainWindowLanguage, IdOneKeepsItsAutoRefreshCaptionsWhateverTheFileSays)
{
    LanguageConsole c(1);
    // The caption is changed in the file after start-up, yet the check box keeps the English
    // design caption.
    ProfileFile(c.langFile("LangENG.MUL")).writeString("TFrmMain", "ChRef_Caption", "Refresh now and then");
    EXPECT_EQ(rwtest::part<QCheckBox>(c.window(), "ChRef")->text(), "Auto Refresh Topology");
}

TEST(MainWindowLanguage, AnUnknownIdFallsBackToTheDesignTexts)
{
    // Id 7 has no language file. Start-up therefore falls back to the Chinese design texts, logs
    // that the file is empty and sets the running id to 0.
    LanguageConsole c(7);
    Expected e = kChinese;
    expectTexts(c, e);
    EXPECT_EQ(c.console.langId, 0);
    EXPECT_EQ(c.console.alarmTimeFormat, DefaultAlarmTimeFormat());
    EXPECT_EQ(c.catalog->LangTxt(189), QStringLiteral("掉线")); // built-in text table
    EXPECT_TRUE(readLog(c).contains(QStringLiteral("\tLangFile is empty. LangId is 7\t")));
    // The settings file keeps the stored id.
    EXPECT_EQ(ProfileFile(c.settings->fileName()).readInteger("Lang", "LangID", -1), 7);
}

TEST(MainWindowLanguage, ALanguageFileThatCannotBeWrittenCostsOnlyTexts)
{
    LanguageConsole c(0);
    QFile::remove(c.langFile("LangCHN.MUL"));
    // A directory at the file's path makes both reading and writing it fail.
    ASSERT_TRUE(QDir().mkpath(c.langFile("LangCHN.MUL"))); // neither readable nor writable as a file
    const QString before = readLog(c);
    TFrmMain &w = c.window();
    // Only the log lines added while the window was being built are kept, split on CR LF.
    const QStringList logged = readLog(c).mid(before.size()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(logged.size(), 1);
    // section('\t', 1) drops the first tab-separated field and keeps everything after it.
    EXPECT_TRUE(logged[0].section('\t', 1).startsWith(
        "Application Exception class: TFrmMain error msg: Unable to write to "))
        << logged[0].toStdString();
    // The rest of the set-up went on.
    EXPECT_EQ(rwtest::part<QCheckBox>(w, "ChRef")->text(), QStringLiteral("自动刷新拓扑图"));
    // The test menu is still hidden, which shows set-up continued past the write error.
    EXPECT_FALSE(rwtest::part<QMenu>(w, "N_Test")->menuAction()->isVisible());
}

TEST(MainWindowLanguage, SwitchingThroughTheDialogAndBack)
{
    LanguageConsole c(0);
    TFrmMain &w = c.window();
    // Twelve devices make the tree root show a count of 12 in both languages.
    for (const DeviceAnnouncement &a : GenerateTestDevices(12))
        c.session->registry.AddDevice(a);

    QStringList rows;
    answerLanguageDialog(1, &rows);
    w.N_LangClick();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("中文"), "English"}));
    Expected e = kEnglish;
    e.root = "Devices: 12";
    expectTexts(c, e);
    EXPECT_EQ(ProfileFile(c.settings->fileName()).readInteger("Lang", "LangID", -1), 1);
    // No override cursor may be left over after the switch.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(c.searches, 0);
    // The search is posted rather than run at once, so it only counts after posted events are
    // delivered.
    QCoreApplication::sendPostedEvents(&w);
    EXPECT_EQ(c.searches, 1); // the switch starts a search
    // The alarm time format keeps what it got at start-up.
    EXPECT_EQ(c.console.alarmTimeFormat, DefaultAlarmTimeFormat());

    answerLanguageDialog(0);
    w.N_LangClick();
    e = kChinese;
    e.root = QStringLiteral("设备数量：12");
    expectTexts(c, e);
    QCoreApplication::sendPostedEvents(&w);
    EXPECT_EQ(c.searches, 2);

    answerLanguageDialog(0); // the same language again still searches
    w.N_LangClick();
    QCoreApplication::sendPostedEvents(&w);
    EXPECT_EQ(c.searches, 3);

    answerLanguageDialog(-1); // Cancel changes nothing
    w.N_LangClick();
    QCoreApplication::sendPostedEvents(&w);
    EXPECT_EQ(c.searches, 3);
    EXPECT_EQ(c.console.langId, 0);
}

TEST(MainWindowLanguage, TheLanguageDialog)
{
    LanguageConsole c(1);
    // The dialog is shown first while English is loaded, then again after switching to Chinese. At
    // each show it retranslates and selects the current id.
    TfrmSetLang d(c.language, *c.settings, &c.window());
    d.show();
    EXPECT_EQ(d.windowTitle(), "Language Settings");
    EXPECT_EQ(d.btnOK->text(), "OK");
    EXPECT_EQ(d.selectedLangId(), 1); // the current language is selected
    d.close();
    c.loadLangId(0);
    d.show();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("语言设置"));
    EXPECT_EQ(d.Label1->text(), QStringLiteral("请选择语言"));
    EXPECT_EQ(d.btnOK->text(), QStringLiteral("确  定"));
    EXPECT_EQ(d.btnCancel->text(), QStringLiteral("取  消"));
    EXPECT_EQ(d.selectedLangId(), 0);
}

TEST(MainWindowAlarms, ListCountClearAndTestFill)
{
    LanguageConsole c(0);
    TFrmMain &w = c.window();
    ASSERT_EQ(rwtest::part<QAbstractItemView>(w, "ListView1")->model(), &c.alarms);
    // The expected widths of the four alarm columns, left to right.
    const int widths[] = {150, 150, 380, 200};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rwtest::part<QTableView>(w, "ListView1")->columnWidth(i), widths[i]);
    EXPECT_EQ(rwtest::part<QAbstractItemView>(w, "ListView1")->palette().color(QPalette::Text), QColor(Qt::red));

    QApplication::setActiveWindow(&w);
    rwtest::part<QAbstractItemView>(w, "ListView1")->setFocus();
    // Ctrl+Alt+Shift+C shows nothing; only Ctrl+Alt+C shows the alarm count as a plain message.
    QTest::keyClick(rwtest::part<QAbstractItemView>(w, "ListView1"), Qt::Key_C, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_TRUE(c.messages.shown.empty());
    QTest::keyClick(rwtest::part<QAbstractItemView>(w, "ListView1"), Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(c.messages.shown.size(), 1u);
    EXPECT_EQ(c.messages.shown[0].kind, "plain");
    EXPECT_EQ(c.messages.shown[0].text, "0");

    // With "3" on the first line, N_TestAddAlarm is expected to add three alarms, the third named
    // Dev_3.
    rwtest::part<QPlainTextEdit>(w, "Memo2")->setPlainText("3\nrows");
    w.findChild<QAction *>("N_TestAddAlarm")->trigger();
    ASSERT_EQ(c.alarms.count(), 3);
    EXPECT_EQ(c.alarms.at(2).Device, "Dev_3");
    QTest::keyClick(rwtest::part<QAbstractItemView>(w, "ListView1"), Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(c.messages.shown.back().text, "3");
    QCoreApplication::sendPostedEvents(&w); // the repaint message is served

    // The first clear is answered No and keeps the three alarms; the second is answered Yes and
    // empties the list.
    c.messages.confirmAnswers = {false, true};
    w.findChild<QAction *>("N_ClearAlarms")->trigger();
    EXPECT_EQ(c.alarms.count(), 3);
    w.findChild<QAction *>("N_ClearAlarms")->trigger();
    EXPECT_EQ(c.alarms.count(), 0);
    EXPECT_EQ(c.messages.shown.back().text, QStringLiteral("确实要删除表框中的告警吗？"));

    // Saving and the query have their handlers.
    for (const char *name : {"N_SaveAlarms", "N_QueryAlarms"}) {
        EXPECT_TRUE(w.findChild<QAction *>(name)->isEnabled()) << name;
        EXPECT_TRUE(w.commands().has(QString::fromLatin1(name))) << name;
    }
}
