/*
 * Exercises the shared dialog base through a small probe subclass, and also tests the busy panel
 * and the version dialog. TFrmProbe records each hook the base calls into public counters and
 * lists. Those hooks are AfterShow, CanClose, the two console-message handlers and DoKeyDown. Each
 * test drives the dialog by showing, hiding, clicking keys, closing or sending events, and then
 * compares those records. The translation test writes GBK language files into a LanguageConsole's
 * folder before showing the probe, because the assertions expect texts to change at show time. The
 * busy-panel tests mostly call Tick by hand; one test lets the panel's own timer fire.
 */
#include "app/UPublish.h"
#include "app/unt_Processing.h"
#include "app/untBase.h"
#include "common/console_message.h"
#include "common/gbk.h"
#include "gui/language_console.h"
#include "i18n/gui/form_translators.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace rw;

namespace {

// Its object names Edit1, Edit2, btnOK and FrmProbe are the names the language-file keys in the
// first test refer to, under the section TFrmProbe.
class TFrmProbe : public TfrmBase
{
    Q_OBJECT
public:
    explicit TFrmProbe(Language *language, QWidget *parent = nullptr) : TfrmBase(language, parent)
    {
        setObjectName("FrmProbe");
        setWindowTitle("探针");
        auto *layout = new QVBoxLayout(this);
        for (const char *name : {"Edit1", "Edit2"}) {
            auto *e = new QLineEdit(this);
            e->setObjectName(name);
            layout->addWidget(e);
        }
        btnOK = new QPushButton("确定", this);
        btnOK->setObjectName("btnOK");
        layout->addWidget(btnOK);
        // The two counters let the Enter test tell a press of the OK button apart from the field's
        // own returnPressed handling.
        connect(btnOK, &QPushButton::clicked, this, [this] { ++okClicks; });
        connect(edit(2), &QLineEdit::returnPressed, this, [this] { ++returnsInEdit2; });
    }
    // Looks the field up by object name, so any n other than 1 or 2 gives a null pointer.
    QLineEdit *edit(int n) const { return findChild<QLineEdit *>(QStringLiteral("Edit%1").arg(n)); }

    QPushButton *btnOK;
    // afterShows counts AfterShow calls; okClicks and returnsInEdit2 count the signals connected
    // in the constructor.
    int okClicks = 0, returnsInEdit2 = 0, afterShows = 0;
    QStringList seenAfterShow; // caption at each AfterShow
    // CanClose answers with this flag, so a test can make close, reject and accept refuse to hide
    // the dialog.
    bool allowClose = true;
    // messages collects the wParam of ordinary console messages, and messages255 collects the
    // lParam of those the base routes to DoMessage255.
    QList<int> messages, messages255;
    QList<int> keys;

protected:
    void AfterShow() override
    {
        ++afterShows;
        seenAfterShow << btnOK->text();
    }
    bool CanClose() override { return allowClose; }
    void DoMessage(ConsoleMessageEvent &m) override { messages << m.wParam(); }
    void DoMessage255(ConsoleMessageEvent &m) override { messages255 << int(m.lParam()); }
    // The key is recorded before it is passed on, so the base's Enter-to-next-field handling still
    // runs; the Enter test expects each key to be recorded exactly once.
    void DoKeyDown(QWidget *sender, int &key, Qt::KeyboardModifiers shift) override
    {
        keys << key;
        TfrmBase::DoKeyDown(sender, key, shift);
    }
};

// Writes the text GBK-encoded, matching how the files are read back. A failing ASSERT here only
// returns from this helper; it does not end the calling test.
void writeGbk(const QString &path, const QString &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(toGbk(text));
}

} // namespace

TEST(DialogBase, TranslatedAtEveryShowingInTheLanguageOfTheMoment)
{
    rwtest::LanguageConsole c(0);
    // The Chinese file has no FrmProbe_Caption key, so only the English file changes the window
    // title.
    writeGbk(c.langFile("LangCHN.MUL"), "[TFrmProbe]\r\nbtnOK_Caption=确  定\r\n");
    writeGbk(c.langFile("LangENG.MUL"), "[TFrmProbe]\r\nbtnOK_Caption=OK\r\nFrmProbe_Caption=Probe\r\n");
    TFrmProbe d(c.language);
    d.show();
    d.hide();
    d.show();
    // The dialog is translated again at every show, even in an unchanged language, so two shows
    // give a count of two.
    EXPECT_EQ(d.translationCount(), 2);
    EXPECT_EQ(d.afterShows, 2);
    EXPECT_EQ(d.translatedLangId(), 0);
    d.hide();

    c.loadLangId(1); // the language changes while the dialog is hidden
    // Nothing is retranslated while the dialog is hidden, so the button keeps the Chinese caption
    // until the next show.
    EXPECT_EQ(d.btnOK->text(), QStringLiteral("确  定"));
    d.show();
    EXPECT_EQ(d.btnOK->text(), "OK");
    EXPECT_EQ(d.windowTitle(), "Probe");
    EXPECT_EQ(d.translatedLangId(), 1);
    // AfterShow comes after the translation.
    EXPECT_EQ(d.seenAfterShow, (QStringList{QStringLiteral("确  定"), QStringLiteral("确  定"), "OK"}));
}

TEST(DialogBase, LooksAndPlacement)
{
    // With no language the base still applies its look. The test expects stay-on-top, a 13-pixel
    // font, a FontCharset property and a translator that ignores tag 999 and starts inactive.
    TFrmProbe d(nullptr);
    EXPECT_TRUE(d.stayOnTop());
    EXPECT_EQ(d.font().family(), QStringLiteral("宋体"));
    EXPECT_EQ(d.font().pixelSize(), 13);
    EXPECT_EQ(d.property("FontCharset").toInt(), 134);
    EXPECT_EQ(d.MulFrmLang1->IgnoreTags(), QStringList{"999"});
    EXPECT_TRUE(d.MulFrmLang1->AutoCreateMode());
    EXPECT_FALSE(d.MulFrmLang1->Active());
    d.setStayOnTop(false);
    EXPECT_FALSE(d.stayOnTop());

    d.resize(200, 100);
    d.show();
    const QRect screen = d.screen()->availableGeometry();
    // The dialog is centred on its screen's available area. For a 200x100 dialog, the top-left is
    // the centre minus 100 across and minus 50 down.
    EXPECT_EQ(d.pos(), QPoint(screen.center().x() - d.width() / 2, screen.center().y() - d.height() / 2));
    EXPECT_EQ(d.translationCount(), 0); // no language: nothing to translate
}

TEST(DialogBase, EnterMovesTheFocusAndFieldsStillSeeIt)
{
    TFrmProbe d(nullptr);
    d.show();
    // The window must be active for setFocus and the key clicks to reach the fields.
    QApplication::setActiveWindow(&d);
    d.edit(1)->setFocus();
    // Return in the first field moves focus to the next field rather than pressing a default
    // button.
    QTest::keyClick(d.edit(1), Qt::Key_Return);
    EXPECT_TRUE(d.edit(2)->hasFocus());
    QTest::keyClick(d.edit(2), Qt::Key_Enter);
    EXPECT_EQ(d.returnsInEdit2, 1);     // the field's own Enter handling still runs
    EXPECT_TRUE(d.btnOK->hasFocus());   // the last field moves on to the button
    EXPECT_EQ(d.okClicks, 0);           // and no default button was pressed
    QTest::keyClick(d.btnOK, Qt::Key_A);
    EXPECT_EQ(d.keys, (QList<int>{Qt::Key_Return, Qt::Key_Enter, Qt::Key_A})); // every key, once
    EXPECT_TRUE(d.isVisible());
}

TEST(DialogBase, CanCloseAndConsoleMessages)
{
    TFrmProbe d(nullptr);
    d.show();
    d.allowClose = false;
    // Both close and reject go through CanClose, so with the flag false the dialog stays visible
    // after each.
    d.close();
    EXPECT_TRUE(d.isVisible());
    d.reject();
    EXPECT_TRUE(d.isVisible());
    d.allowClose = true;
    d.accept();
    EXPECT_FALSE(d.isVisible());

    // Messages with wParam 255 go to DoMessage255 and are recorded by their lParam. The others go
    // to DoMessage and are recorded by their wParam. Send order is kept, giving 7 and 8 against 4
    // and 10.
    for (const auto &[w, l] : {std::pair{255, 7}, std::pair{4, 1}, std::pair{10, 1}, std::pair{255, 8}}) {
        ConsoleMessageEvent m(w, l);
        QCoreApplication::sendEvent(&d, &m);
    }
    EXPECT_EQ(d.messages, (QList<int>{4, 10}));
    EXPECT_EQ(d.messages255, (QList<int>{7, 8}));
}

TEST(BusyPanel, PlacedCentredWithItsDefaults)
{
    QWidget owner;
    owner.resize(701, 401);
    TProcPanel p(&owner);
    // The 300x50 panel is centred on its owner using integer halves. 701/2 is 350 and 401/2 is
    // 200, so the top-left is (200, 175).
    EXPECT_EQ(p.geometry(), QRect(350 - 150, 200 - 25, 300, 50));
    EXPECT_EQ(p.Cap(), QStringLiteral("正在执行，请稍后"));
    EXPECT_EQ(p.labelText(), QStringLiteral("正在执行，请稍后"));
    EXPECT_EQ(p.TimIntVal(), 200);
    EXPECT_FALSE(p.running());
    EXPECT_EQ(p.palette().color(QPalette::Window), QColor(181, 192, 241));
    // Captions are cut to 255 characters, so a 300-character caption keeps only its first 255.
    p.setCap(QString(300, QLatin1Char('x')));
    EXPECT_EQ(p.Cap().size(), 255);
}

TEST(BusyPanel, DotsCycleAndTheEndHidesIt)
{
    QWidget owner;
    owner.resize(600, 400);
    owner.show();
    TProcPanel p(&owner);
    p.setCap("Saving");
    p.SetMax(3);
    p.Start(true);
    EXPECT_TRUE(p.running());
    EXPECT_TRUE(p.isVisible());
    QStringList labels;
    // Each Tick appends one more dot to the caption, up to five, and the sixth starts again from
    // one.
    for (int i = 0; i < 6; ++i) {
        p.Tick();
        labels << p.labelText();
    }
    EXPECT_EQ(labels, (QStringList{"Saving.", "Saving..", "Saving...", "Saving....", "Saving.....", "Saving."}));
    EXPECT_TRUE(p.isVisible());
    // Step adds to the position but holds it at the maximum: 2 plus 5 is kept at 3.
    p.Step(2);
    p.Step(5); // kept within the maximum
    EXPECT_EQ(p.position(), 3);
    // The tick that finds the position at the maximum hides the panel and stops it.
    p.Tick();
    EXPECT_FALSE(p.isVisible());
    EXPECT_FALSE(p.running());

    p.Start(true); // again from position 0
    EXPECT_EQ(p.position(), 0);
    // Finish ends the run without reaching the maximum, and the next tick hides the panel.
    p.Finish();
    p.Tick();
    EXPECT_FALSE(p.isVisible());
}

TEST(BusyPanel, MaximumZeroHidesOnTheFirstTick)
{
    QWidget owner;
    owner.show();
    TProcPanel p(&owner);
    p.SetMax(0);
    // A 5 ms interval lets the real timer fire within the two-second wait. With a maximum of 0 the
    // first tick hides the panel, leaving one dot on the default caption.
    p.setTimIntVal(5);
    p.Start(true);
    EXPECT_TRUE(p.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!p.isVisible(), 2000);
    EXPECT_EQ(p.labelText(), QStringLiteral("正在执行，请稍后."));
}

TEST(VersionDialog, FourLinesInNavy)
{
    TFrmPublish d(nullptr);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("版本信息"));
    EXPECT_TRUE(d.RichEdit1->isReadOnly());
    // Splitting on newlines shows the text holds exactly these four lines and nothing after them.
    EXPECT_EQ(d.RichEdit1->toPlainText().split('\n'),
              (QStringList{QStringLiteral("V1.3.3 build100824T,在上一版本基础上，支持更多"), QStringLiteral("设备联网"),
                           QStringLiteral("V1.3.2 build100611T,该版本在原版本V1.2.2基础"),
                           QStringLiteral("上添加了手动添加设备功能")}));
    EXPECT_EQ(d.RichEdit1->palette().color(QPalette::Text), QColor(0, 0, 128));
    EXPECT_EQ(d.RichEdit1->font().pixelSize(), 16);
    EXPECT_EQ(d.RichEdit1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(d.RichEdit1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST(VersionDialog, OpenedModallyFromTheHelpMenuAndDeletedAfterwards)
{
    rwtest::LanguageConsole c(1);
    TFrmMain &w = c.window();
    QString title;
    // The zero-delay timer runs inside the modal dialog's event loop once trigger opens it; it
    // reads the title and closes the dialog, since otherwise trigger would not return.
    QTimer::singleShot(0, [&] {
        if (auto *d = qobject_cast<TFrmPublish *>(QApplication::activeModalWidget())) {
            title = d->windowTitle();
            d->close();
        }
    });
    w.findChild<QAction *>("N30")->trigger();
    EXPECT_EQ(title, "Version Information");
    // No TFrmPublish child remains after closing, which shows the menu handler deletes the dialog
    // once it returns.
    EXPECT_TRUE(w.findChildren<TFrmPublish *>().isEmpty());
}
#include "dialog_base_test.moc"
