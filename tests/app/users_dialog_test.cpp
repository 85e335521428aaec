/*
 * Exercises the login dialog and the user settings dialog that UserController runs on top of
 * TFrmMain, with FakeMessages recording every text shown and a FakeClock. The fixture builds a
 * CoreSession over a temporary home, shows the main window and swaps endProgram for a counter, so
 * tests can see when the program would end without leaving it. Each test gives the store a user,
 * calls StartLogin, then drives the dialogs by mouse, keys or direct calls and checks the window's
 * enabled state, the texts shown and the stored credentials. A directory put in place of the
 * settings file stands for settings that cannot be read or written.
 */
#include "app/UInput.h"
#include "app/UMain.h"
#include "app/UUser.h"
#include "app/user_controller.h"
#include "app/window_lock.h"
#include "alarms/gui/alarm_menu_controller.h"
#include "common/console_message.h"
#include "topology/gui/diagram_controller.h"
#include "console/core_session.h"
#include "fake_messages.h"
#include "storage/users.h"
#include "temp_home.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace rw;

namespace {

class UsersWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        main = std::make_unique<TFrmMain>(session);
        uc = &main->users();
        // Counted here; the program's own ending is the last test's.
        uc->endProgram = [this] { ++ended; };
        main->show();
    }
    void TearDown() override { uc->loginDialog().hide(); }

    // Hands back the texts recorded since the last call and empties the record, so each check sees
    // only what the last action showed.
    QStringList shown()
    {
        QStringList out = messages.texts();
        messages.shown.clear();
        return out;
    }
    // Keys reach the dialog's preview at the focus widget of the active window.
    static void focus(QWidget &window, QWidget *widget)
    {
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        widget->setFocus();
    }
    // Fills the name (Edit1) and the password (Edit2) and clicks Button1, the dialog's OK.
    void login(const QString &user, const QString &password)
    {
        TFrmInput &d = uc->loginDialog();
        d.Edit1->setText(user);
        d.Edit2->setText(password);
        QTest::mouseClick(d.Button1, Qt::LeftButton);
    }

    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    // session is declared after home, messages and clock, so those are built before it and can be
    // handed to it; main is made later in SetUp, once the session is complete.
    CoreSession session{{home.home(), QString()}, messages, clock};
    std::unique_ptr<TFrmMain> main;
    UserController *uc = nullptr;
    int ended = 0;
};

} // namespace

TEST_F(UsersWindow, WithoutAUserTheConsoleIsUsableAtOnce)
{
    // A name of blanks with no password counts as no user: StartLogin shows nothing and leaves the
    // window enabled.
    session.settings.WriteUser(QStringLiteral("  "), QString());
    uc->StartLogin();
    EXPECT_TRUE(main->isEnabled());
    EXPECT_FALSE(uc->loginDialog().isVisible());
    EXPECT_EQ(ended, 0);
}

TEST_F(UsersWindow, AFailedLoginWaitsASecondThenTheRightOneOpensTheWindow)
{
    uc->users().SetUser(QStringLiteral("op"), QStringLiteral("pw"));
    uc->StartLogin();
    EXPECT_FALSE(main->isEnabled());
    ASSERT_TRUE(uc->loginDialog().isVisible());
    EXPECT_EQ(uc->loginDialog().Edit2->echoMode(), QLineEdit::Password);

    // An empty password is refused with the empty-field text rather than the wrong-password one.
    login(QStringLiteral("op"), QString());
    EXPECT_EQ(shown(), QStringList{"用户名或密码不能为空"});

    // The trailing blank makes the password wrong, so the password is compared as typed, and the
    // failure starts the wait that waiting() reports.
    login(QStringLiteral("op"), QStringLiteral("pw "));
    EXPECT_EQ(shown(), QStringList{"用户名或密码错误。"});
    EXPECT_TRUE(uc->loginDialog().waiting());
    // Within the second, even the right password is not taken.
    uc->loginDialog().Button1Click();
    EXPECT_EQ(shown(), QStringList());
    EXPECT_FALSE(main->isEnabled());
    // Nothing advances the fake clock, so the wait has to end on its own; the event loop runs for
    // up to 3 s until it does.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !uc->loginDialog().waiting(); }, 3000));

    // Enter in the password field logs in too.
    uc->loginDialog().Edit1->setText(QStringLiteral(" op "));
    // The name " op " with blanks is still accepted, so the name is trimmed before the check; the
    // password this time is exact.
    uc->loginDialog().Edit2->setText(QStringLiteral("pw"));
    focus(uc->loginDialog(), uc->loginDialog().Edit2);
    QTest::keyClick(uc->loginDialog().Edit2, Qt::Key_Return);
    EXPECT_EQ(shown(), QStringList());
    EXPECT_TRUE(main->isEnabled());
    EXPECT_FALSE(uc->loginDialog().isVisible());
    EXPECT_TRUE(uc->loginDialog().loggedIn());
    EXPECT_EQ(ended, 0);
}

TEST_F(UsersWindow, ALoginWhoseSettingsCannotBeReadSaysOnlyThat)
{
    uc->users().SetUser(QStringLiteral("op"), QStringLiteral("pw"));
    uc->StartLogin();
    ASSERT_TRUE(uc->loginDialog().isVisible());
    // A directory with the settings file's name makes reading it fail; the login then shows only
    // the missing-file text, stays logged out and keeps the window disabled without ending the
    // program.
    QFile::remove(session.settings.fileName());
    ASSERT_TRUE(QDir().mkdir(session.settings.fileName()));
    login(QStringLiteral("op"), QStringLiteral("pw"));
    EXPECT_EQ(shown(), QStringList{"系统文件丢失!"});
    EXPECT_FALSE(uc->loginDialog().loggedIn());
    EXPECT_FALSE(main->isEnabled());
    EXPECT_EQ(ended, 0);
}

TEST_F(UsersWindow, CancellingOrClosingTheLoginEndsTheProgram)
{
    uc->users().SetUser(QStringLiteral("op"), QStringLiteral("pw"));
    // Both ways out, Button2 and closing the window, must call endProgram exactly once each; ended
    // is reset on each pass and the window stays disabled.
    for (bool viaButton : {true, false}) {
        SCOPED_TRACE(viaButton ? "cancel" : "closed");
        ended = 0;
        uc->StartLogin();
        if (viaButton)
            QTest::mouseClick(uc->loginDialog().Button2, Qt::LeftButton);
        else
            uc->loginDialog().close();
        EXPECT_EQ(ended, 1);
        EXPECT_FALSE(uc->loginDialog().isVisible());
        EXPECT_FALSE(main->isEnabled());
    }

    // Settings that cannot be read end it as well.
    ended = 0;
    // Here StartLogin itself meets the unreadable settings, shows the missing-file text and ends
    // the program.
    QFile::remove(session.settings.fileName());
    ASSERT_TRUE(QDir().mkdir(session.settings.fileName()));
    uc->StartLogin();
    EXPECT_EQ(shown(), QStringList{"系统文件丢失!"});
    EXPECT_EQ(ended, 1);
}

TEST_F(UsersWindow, TheUserDialogChecksInOrder)
{
    uc->users().SetUser(QStringLiteral("old"), QStringLiteral("pw"));
    // answerYes is the reply the fake gives to the clear-confirmation prompt, messages lists the
    // texts expected in order, and closes says whether OK closes the dialog.
    struct Case
    {
        const char *what;
        QString name, password, again;
        bool answerYes;
        QStringList messages;
        const char *focus; // where the focus ends when the dialog stays
        bool closes;
    };
    // Names and passwords are trimmed first: " " with empty passwords asks whether to clear, and
    // No keeps the dialog without writing; "pw " and " pw" are equal once trimmed, so that case
    // saves. The last case clears the user, which the check after the loop relies on.
    const Case cases[] = {
        {"both empty, No", " ", "", "", false, {"用户名和密码将被清空,确定要继续？"}, nullptr, false},
        {"name empty", "", "pw", "pw", true, {"用户名或密码不能为空"}, "Edit3", false},
        {"password empty", "op", " ", "", true, {"用户名或密码不能为空"}, "Edit4", false},
        {"confirmation differs", "op", "pw1", "pw2", true, {"两次输入的密码不一致。"}, "Edit4", false},
        {"equal once trimmed", "  op ", "pw ", " pw", true, {"操作成功！"}, nullptr, true},
        {"both empty, Yes",
         "",
         "",
         "",
         true,
         {"用户名和密码将被清空,确定要继续？", "操作成功！"},
         nullptr,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The stored hash from before each case lets a case that leaves the dialog open show that
        // it wrote nothing.
        const QString before = uc->users().LoadCredentials().storedPassword;
        TFrmUser d(uc->users(), messages, session.catalog, nullptr, main.get());
        d.show();
        EXPECT_EQ(d.EdtDefaultUser->text(), uc->users().LoadCredentials().userId);
        // The edits start disabled; BitBtn1 enables them, which the check on Edit5 confirms.
        EXPECT_FALSE(d.Edit3->isEnabled());
        QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        EXPECT_TRUE(d.Edit5->isEnabled());
        // The 18-character limit matches the command line's refusal of passwords longer than 18.
        EXPECT_EQ(d.Edit4->maxLength(), 18);
        d.Edit3->setText(c.name);
        d.Edit4->setText(c.password);
        d.Edit5->setText(c.again);
        // The fake answers the next confirmation prompt with this value.
        messages.confirmAnswers = {c.answerYes};
        focus(d, d.Edit5);
        QTest::keyClick(d.Edit5, Qt::Key_Return); // Enter in the confirmation presses OK
        EXPECT_EQ(shown(), c.messages);
        EXPECT_EQ(d.isVisible(), !c.closes);
        if (c.focus) {
            EXPECT_EQ(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
                      c.focus);
        }
        if (!c.closes) {
            EXPECT_EQ(uc->users().LoadCredentials().storedPassword, before) << "nothing written";
        }
    }
    // The last case cleared the user: no login at the next start.
    EXPECT_FALSE(uc->users().LoadCredentials().loginRequired());

    // A settings file that cannot be written keeps the dialog open.
    QFile::remove(session.settings.fileName());
    // With the settings unreadable the dialog shows the missing-file text as it opens, and again
    // on OK because saving fails as well, and it stays open.
    ASSERT_TRUE(QDir().mkdir(session.settings.fileName()));
    TFrmUser d(uc->users(), messages, session.catalog, nullptr, main.get());
    d.show();
    EXPECT_EQ(shown(), QStringList{"系统文件丢失!"});
    d.BitBtn1Click();
    d.Edit3->setText("op");
    d.Edit4->setText("pw");
    d.Edit5->setText("pw");
    d.Button1Click();
    EXPECT_EQ(shown(), QStringList{"系统文件丢失!"});
    EXPECT_TRUE(d.isVisible());
}

TEST_F(UsersWindow, TheToolButtonOpensTheUserDialog)
{
    QString title;
    // runDialog is replaced so the dialog is not run modally: the hook records the title and
    // returns Rejected at once, so the test goes on.
    uc->runDialog = [&](QDialog &d) {
        title = d.windowTitle();
        return int(QDialog::Rejected);
    };
    // The button is found by object name, so renaming ToolButton9 breaks this test.
    QTest::mouseClick(main->findChild<QToolButton *>("ToolButton9"), Qt::LeftButton);
    EXPECT_EQ(title, "用户设置");
}

TEST(UsersProgram, CancellingTheLoginEndsTheProgramWithNoWindowLeft)
{
    // Unlike the fixture, this test keeps the real endProgram, so cancelling must quit the
    // application's event loop.
    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    CoreSession session{{home.home(), QString()}, messages, clock};
    auto main = std::make_unique<TFrmMain>(session);
    main->show();
    main->users().users().SetUser(QStringLiteral("op"), QStringLiteral("pw"));
    main->users().StartLogin();
    TFrmInput &login = main->users().loginDialog();
    // singleShot(0) queues the click, so the cancel happens inside the loop that exec() below
    // starts.
    QTimer::singleShot(0, &login, [&login] { QTest::mouseClick(login.Button2, Qt::LeftButton); });
    // The program's event loop: the cancel ends it.
    EXPECT_EQ(QCoreApplication::exec(), 0);
    // exec returning 0 means the cancel quit the loop normally, and the dialog must report no
    // login.
    EXPECT_FALSE(login.loggedIn());
    // The window is destroyed first, so that no top-level widget it owns is counted; none may
    // still be visible.
    main.reset();
    int visible = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        visible += w->isVisible();
    EXPECT_EQ(visible, 0);
}

// Before the login succeeds nothing frees the window or runs behind the
// login dialog: not the timed save with rows to save, not a search asked for
// at start, not a dialog that closes, not a diagram build.
TEST(UsersLogin, NothingFreesTheWindowOrRunsBehindTheLogin)
{
    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    CoreSession session{{home.home(), QString()}, messages, clock};
    // The user is written through a separate UserStore before the window exists, so the window
    // starts with a login pending.
    UserStore(session.settings).SetUser(QStringLiteral("op"), QStringLiteral("pw"));
    // Auto save on, SaveSS set and one alarm added give the timed save rows to save, so it would
    // start if nothing held it back.
    session.settings.WriteAutoSaveActive(1);
    session.settings.WriteSaveSS(1);
    session.alarms.AddAlarm(AlarmType::IoAlarm, QStringLiteral("IO告警"), QStringLiteral("10.0.0.9"),
                            QStringLiteral("IO1告警:1上电"), clock.now());
    TFrmMain main(session);
    int searches = 0;
    // The start-up search command is replaced by a counter, so the test sees when it runs.
    main.commands().add(QStringLiteral("ToolButton7"), [&] { ++searches; });
    main.show();
    EXPECT_FALSE(main.isEnabled()); // from before the login dialog shows
    main.users().StartLogin();
    ASSERT_TRUE(main.users().loginDialog().isVisible());

    QCoreApplication::postEvent(&main, new ConsoleMessageEvent(1, 1)); // --search
    // sendPostedEvents delivers the posted message at once, without an event loop.
    QCoreApplication::sendPostedEvents(&main);
    EXPECT_EQ(searches, 0);
    EXPECT_FALSE(main.alarmMenu().timedSave().running());
    QObject dialog;
    // Holding and releasing the window lock must not enable the window while the login is pending.
    main.windowLock().hold(&dialog);
    main.windowLock().release(&dialog);
    // A second console message, also delivered at once, must not free the window either.
    QCoreApplication::postEvent(&main, new ConsoleMessageEvent(9999, 0));
    QCoreApplication::sendPostedEvents(&main);
    main.diagramController().BuildDiagramAfterSearch(BuildProgress::silent());
    EXPECT_FALSE(main.isEnabled());

    TFrmInput &login = main.users().loginDialog();
    login.Edit1->setText(QStringLiteral("op"));
    login.Edit2->setText(QStringLiteral("pw"));
    // The successful login frees the window and runs the held-back work once each: the search
    // counter reaches 1 and the timed save runs.
    QTest::mouseClick(login.Button1, Qt::LeftButton);
    EXPECT_TRUE(main.isEnabled());
    EXPECT_EQ(searches, 1);
    EXPECT_TRUE(main.alarmMenu().timedSave().running());
    login.hide();
}
