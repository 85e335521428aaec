/*
 * Tests MessageCatalog together with Language and the TMulLang translator. The catalog has a fixed
 * table of ids with built-in texts, which every lookup falls back to when there is no language, no
 * file, an unreadable file or no key. A GBK .MUL language file under section TfrmDM overrides
 * single texts. Applying a language activates the translator, which strips brackets from captions
 * and writes the missing keys into the file. A separate numbered text table is loaded from the
 * language's text file, up to 400 lines. The CatalogTest fixture connects a TfrmDM data module to
 * a temporary home and a fake clock.
 */
#include "common/console.h"
#include "common/errors.h"
#include "common/gbk.h"
#include "fake_messages.h"
#include "i18n/language.h"
#include "i18n/message_catalog.h"
#include "i18n/untMultiLang.h"
#include "storage/profile_file.h"
#include "storage/untDM.h"
#include "temp_home.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace rw;

namespace {

// Truncates, so each call replaces the whole file. A failed ASSERT here only returns from this
// helper.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Decodes the log as GBK. A missing log gives an empty string, so "nothing logged" can be tested
// as equality with QString().
QString readLog(const rwtest::TempHome &home)
{
    QFile f(home.home().errorLogFile());
    return f.open(QIODevice::ReadOnly) ? fromGbk(f.readAll()) : QString();
}

// A run whose current language is a row of the shipped table; the tests
// replace the row's files with their own.
class CatalogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        console.home = home.home();
        console.clock = &clock;
        // The data module has to connect before GetLangFile can look up a language row.
        ASSERT_TRUE(dm.ConnectDatabase());
    }

    // Makes LangID 1 current and gives it this language file (GBK).
    void useLanguageFile(const QString &text)
    {
        // Picks language row 1, whose files the tests then supply as LangENG.MUL and LangENG.txt
        // in the sys folder.
        dm.GetLangFile(1);
        console.langId = 1;
        writeFile(home.sysFile("LangENG.MUL"), toGbk(text));
    }
    void useTextFile(const QByteArray &bytes)
    {
        dm.GetLangFile(1);
        writeFile(home.sysFile("LangENG.txt"), bytes);
    }

    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    Console console;
    TfrmDM dm{home.home(), messages, QString(), &clock};
    // language is built from console and dm, and catalog from language, so these three must stay
    // declared in this order.
    Language language{console, &dm};
    MessageCatalog catalog{&language};
};

} // namespace

TEST(MessageCatalogTable, HasEveryEntryOnceInMenuOrder)
{
    const auto all = MessageCatalog::entries();
    // 125 entries with 125 distinct ids, 7 in grp3 and 41 in grp2. The first and last ids pin the
    // order.
    ASSERT_EQ(all.size(), 125u);
    QSet<QString> ids;
    int grp3 = 0, grp2 = 0;
    for (const CatalogEntry &e : all) {
        ids.insert(QString::fromLatin1(e.id));
        grp3 += QByteArray(e.group) == "grp3";
        grp2 += QByteArray(e.group) == "grp2";
    }
    EXPECT_EQ(ids.size(), 125);
    EXPECT_EQ(grp3, 7);
    EXPECT_EQ(grp2, 41);
    EXPECT_STREQ(all.front().id, "N_NameOrPwdNoEmpt");
    EXPECT_STREQ(all.back().id, "N_OperationRunning");
}

TEST(MessageCatalogTable, WithoutALanguageEveryLookupIsTheDefault)
{
    MessageCatalog catalog;
    EXPECT_EQ(catalog.GetMsgText("N_NetWorkErr"), QStringLiteral("网络连接故障，请检查您的网口！"));
    EXPECT_EQ(catalog.GetMsgText("N_OptSuccess"), QStringLiteral("操作成功！"));
    EXPECT_EQ(catalog.GetMsgText("N_NoSuchEntry"), QString());
    // Suffix entries join their field names with nothing between.
    EXPECT_EQ(catalog.GetMsgText("N_DeviceNo") + catalog.GetMsgText("N_NoHaveSpace"),
              QStringLiteral("设备编号中不能包含空格."));
    // The numbered table starts empty. Loading without a text file fills it with the built-in
    // texts.
    EXPECT_EQ(catalog.LangTxt(189), QString()); // the table is empty until loaded
    catalog.LoadLangTxt();                      // no text file: the built-in texts
    EXPECT_EQ(catalog.LangTxt(189), QStringLiteral("掉线"));
}

TEST(MessageCatalogTable, ATranslatorNeedsAFormOrDataModule)
{
    QObject plain;
    try {
        // An owner that is neither a form nor a data module makes the constructor throw, and the
        // throw leaves no child behind. The catalog's own translator uses section TfrmDM and the
        // default file LangCHN.MUL.
        TMulLang t(&plain);
        FAIL() << "created";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Owner must be a Form or a DataModule!"));
    }
    EXPECT_TRUE(plain.children().isEmpty());
    MessageCatalog dataModule;
    EXPECT_EQ(dataModule.mLangMsgs->section(), QStringLiteral("TfrmDM"));
    EXPECT_EQ(dataModule.mLangMsgs->LangFileName(), QStringLiteral("LangCHN.MUL"));
}

TEST_F(CatalogTest, LanguageFileValuesAsStored)
{
    // Values are returned exactly as stored, brackets included. A key in another section or a
    // missing key gives the built-in default.
    useLanguageFile(QStringLiteral("[TfrmDM]\r\n"
                                   "N_OptSuccess_Caption=Done!\r\n"
                                   "N_OptFailed_Caption=\r\n"
                                   "N_TimeOut_Caption=<Time-out>\r\n"
                                   "N_NoHaveSpace_Caption=\" must not contain blanks.\"\r\n"
                                   "[TFrmMain]\r\n"
                                   "N_NetWorkErr_Caption=elsewhere\r\n"));
    struct Case
    {
        const char *id;
        QString expected;
    } cases[] = {
        {"N_OptSuccess", QStringLiteral("Done!")},
        {"N_OptFailed", QString()},              // present but empty: empty, not the default
        {"N_TimeOut", QStringLiteral("<Time-out>")}, // brackets kept here
        {"N_NetWorkErr", QStringLiteral("网络连接故障，请检查您的网口！")}, // other section: default
        {"N_SearchFirst", QStringLiteral("请先搜索设备！")}, // missing key: default
    };
    for (const Case &c : cases)
        EXPECT_EQ(catalog.GetMsgText(c.id), c.expected) << c.id;
    // The suffix comes from the file while the prefix stays the built-in text. The two are joined
    // with nothing between.
    EXPECT_EQ(catalog.GetMsgText("N_DeviceNo") + catalog.GetMsgText("N_NoHaveSpace"),
              QStringLiteral("设备编号 must not contain blanks."));
    EXPECT_EQ(catalog.GetLangText("TfrmDM", "N_Nothing", "dflt"), QStringLiteral("dflt"));
    EXPECT_EQ(readLog(home), QString());
}

TEST_F(CatalogTest, MissingFileGivesDefaultsAndUnreadableFileIsLogged)
{
    // Without the file, lookups give defaults and log nothing. When the path is a folder, the read
    // fails and exactly one tab-separated line with the reason is logged.
    dm.GetLangFile(1);
    QFile::remove(home.sysFile("LangENG.MUL"));
    EXPECT_EQ(catalog.GetMsgText("N_OptSuccess"), QStringLiteral("操作成功！"));
    EXPECT_EQ(readLog(home), QString());

    ASSERT_TRUE(QDir().mkpath(home.sysFile("LangENG.MUL"))); // a folder in the file's place
    EXPECT_EQ(catalog.GetMsgText("N_OptSuccess"), QStringLiteral("操作成功！"));
    const QString log = readLog(home);
    EXPECT_TRUE(log.startsWith(QStringLiteral("2026-12-13 08:30:00\tGetLangText error, reason: "))) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("\r\n")), 1);
}

TEST_F(CatalogTest, TheCatalogTranslatorRewritesCaptionsWithoutBrackets)
{
    useLanguageFile(QStringLiteral("[TfrmDM]\r\nN_TimeOut_Caption=<Time-out>\r\nN_grp3_Caption=Group three\r\n"));
    // Never activated: lookups still work.
    EXPECT_EQ(catalog.caption("N_TimeOut"), QStringLiteral("访问设备超时!"));
    EXPECT_EQ(catalog.GetMsgText("N_TimeOut"), QStringLiteral("<Time-out>"));

    // Activating the translator makes caption() strip the brackets. GetMsgText still returns the
    // stored value with them.
    ApplyLanguage(nullptr, catalog.mLangMsgs, language);
    EXPECT_TRUE(catalog.mLangMsgs->Active());
    EXPECT_EQ(catalog.caption("N_TimeOut"), QStringLiteral("Time-out"));
    EXPECT_EQ(catalog.GetMsgText("N_TimeOut"), QStringLiteral("<Time-out>"));

    // Every other key was added with its current caption, groups first.
    ProfileFile file(home.sysFile("LangENG.MUL"));
    // The keys already in the file stay first, and every other caption is appended with its
    // current text.
    const QStringList keys = file.sectionKeys("TfrmDM");
    EXPECT_EQ(keys.size(), 127);
    EXPECT_EQ(keys.mid(0, 3), (QStringList{"N_TimeOut_Caption", "N_grp3_Caption", "N_NameOrPwdNoEmpt_Caption"}));
    EXPECT_EQ(file.readString("TfrmDM", "N_Group2_Caption"), QStringLiteral("grp2"));
    EXPECT_EQ(file.readString("TfrmDM", "N_OptSuccess_Caption"), QStringLiteral("操作成功！"));
}

TEST_F(CatalogTest, NoLanguageFileNameIsLoggedAndFallsBackToLanguageZero)
{
    // No row has LangId 7, so applying the language logs the empty file name, resets langId to 0
    // and leaves the translator inactive.
    console.langId = 7; // no such row: GetLangFile left the names empty
    ApplyLanguage(nullptr, catalog.mLangMsgs, language);
    EXPECT_EQ(console.langId, 0);
    EXPECT_FALSE(catalog.mLangMsgs->Active());
    EXPECT_EQ(readLog(home), QStringLiteral("2026-12-13 08:30:00\tLangFile is empty. LangId is 7\t\r\n"));
    EXPECT_EQ(catalog.GetMsgText("N_OptSuccess"), QStringLiteral("操作成功！"));
}

TEST_F(CatalogTest, TextTableFromTheLanguageTextFile)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QMap<int, QString> expected; // entries checked after loading into an empty table
    } cases[] = {
        {"ten lines, CR LF, GBK, blanks kept",
         toGbk(QStringLiteral("一\r\n二\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n十  \r\n")),
         {{1, QStringLiteral("一")}, {10, QStringLiteral("十  ")}, {11, {}}, {180, {}}, {381, {}}, {400, {}}}},
        {"LF only, no last line end", QByteArray("a\nb"), {{1, "a"}, {2, "b"}, {3, {}}}},
        {"empty file", QByteArray(), {{1, {}}, {189, {}}}},
        {"UTF-8 with byte order mark", QByteArray("\xEF\xBB\xBF\xE7\xBA\xBF\r\n"), {{1, QStringLiteral("线")}}},
    };
    for (const Case &c : cases) {
        // A fresh catalog for each case, because a loaded table keeps entries the new file does
        // not cover.
        MessageCatalog fresh(&language);
        useTextFile(c.bytes);
        fresh.LoadLangTxt();
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it)
            EXPECT_EQ(fresh.LangTxt(it.key()), it.value()) << c.name << " entry " << it.key();
    }

    // More than 400 lines: 1..400 filled, the rest not read.
    QByteArray many;
    for (int i = 1; i <= 450; ++i)
        many += QByteArray::number(i) + "\r\n";
    useTextFile(many);
    catalog.LoadLangTxt();
    EXPECT_EQ(catalog.LangTxt(400), "400");
    EXPECT_EQ(catalog.LangTxt(401), QString());
    EXPECT_EQ(catalog.LangTxt(0), QString());

    // A shorter file afterwards keeps the earlier texts behind its last line.
    useTextFile("x\r\ny\r\n");
    // Only entries 1 and 2 are replaced. Entry 3 and later keep the 450-line file's texts.
    catalog.LoadLangTxt();
    EXPECT_EQ(catalog.LangTxt(2), "y");
    EXPECT_EQ(catalog.LangTxt(3), "3");
    EXPECT_EQ(catalog.LangTxt(180), "180");
}

TEST_F(CatalogTest, UnreadableTextFileRestoresTheBuiltInTexts)
{
    QByteArray many;
    for (int i = 1; i <= 400; ++i)
        many += "L" + QByteArray::number(i) + "\r\n";
    useTextFile(many);
    catalog.LoadLangTxt();
    ASSERT_EQ(catalog.LangTxt(189), "L189");

    QFile::remove(home.sysFile("LangENG.txt"));
    // With the file gone, entries that have a built-in text get it back (189, 380, 381, 32), the
    // rest keep the lines read before, and nothing is logged.
    catalog.LoadLangTxt();
    EXPECT_EQ(catalog.LangTxt(189), QStringLiteral("掉线"));
    EXPECT_EQ(catalog.LangTxt(381), QStringLiteral("告警:0掉电"));
    EXPECT_EQ(catalog.LangTxt(380), QStringLiteral("告警:1上电"));
    EXPECT_EQ(catalog.LangTxt(32), QStringLiteral("环路端口"));
    // Entries without a built-in text keep what was read.
    EXPECT_EQ(catalog.LangTxt(356), "L356");
    EXPECT_EQ(catalog.LangTxt(400), "L400");
    EXPECT_EQ(readLog(home), QString()); // nothing is logged
}

TEST_F(CatalogTest, OneTextRules)
{
    dm.GetLangFile(1);
    const QString path = home.sysFile("LangENG.MUL");
    writeFile(path, "[TfrmDM]\r\nN_OptFailed_Caption=\r\n");
    TMulLang &t = *catalog.mLangMsgs;
    t.setHome(home.path());
    // Only the file name is kept. The path is rebuilt as the sys folder under the home.
    t.setLangFileName("sys/LangENG.MUL");
    EXPECT_EQ(t.LangFileName(), QStringLiteral("LangENG.MUL"));
    EXPECT_EQ(t.langFilePath(), path);
    ProfileFile file(path);

    // An empty value counts as missing and is overwritten.
    EXPECT_EQ(t.translateText("N_OptFailed_Caption", "failed"), "failed");
    EXPECT_EQ(file.readString("TfrmDM", "N_OptFailed_Caption"), "failed");
    // Empty texts are written unless IgnoreEmptyString.
    t.translateText("A_Caption", "");
    EXPECT_TRUE(file.sectionKeys("TfrmDM").contains("A_Caption"));
    t.setIgnoreEmptyString(true);
    t.translateText("B_Caption", "");
    EXPECT_FALSE(file.sectionKeys("TfrmDM").contains("B_Caption"));
    // Brackets around what is written.
    t.setAddBracket(true);
    // With AddBracket on, "<text>" is written and the unbracketed text returned. The next call
    // returns the stored value, without brackets, instead of its own default.
    EXPECT_EQ(t.translateText("C_Caption", "text"), "text");
    EXPECT_EQ(file.readString("TfrmDM", "C_Caption"), "<text>");
    EXPECT_EQ(t.translateText("C_Caption", "other"), "text");
    // Nothing is written without AutoCreateMode.
    t.setAutoCreateMode(false);
    t.translateText("D_Caption", "text");
    EXPECT_FALSE(file.sectionKeys("TfrmDM").contains("D_Caption"));
}
