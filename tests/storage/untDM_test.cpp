/*
 * Tests the data module's connect, language-file lookup and msgInfo upgrade against the SQLite
 * file of a temporary home. Each test builds a TfrmDM with fake messages and a fake clock. A
 * SideConnection opens the same file on its own: it prepares bad files, changes rows under the
 * module, and reads back what the module wrote. A failed connect must show exactly one plain
 * message and leave the file as it was. A failed lookup must write GBK-encoded error-log lines and
 * keep the current names.
 */
#include "common/gbk.h"
#include "storage/untDM.h"
#include "support/fake_messages.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as an empty array, the same as an empty file, so callers that
// care about existence check it separately.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A second, independent connection to a database file, as another program
// (or a test preparing a file) would open it.
class SideConnection
{
public:
    explicit SideConnection(const QString &path)
    {
        // The counter gives each side connection its own Qt connection name, e.g. side_1 then
        // side_2, so two live SideConnections never share or replace one registered connection.
        static int counter = 0;
        m_name = QStringLiteral("side_%1").arg(++counter);
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", m_name);
        db.setDatabaseName(path);
        // A failed open only marks the test failed; the object is still built, and later exec or
        // column calls report their own failures.
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    }
    ~SideConnection()
    {
        // The handle from database(name, false) is a temporary gone by the end of this line, so
        // removeDatabase finds no copy still in use.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    void exec(const QString &statement)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        EXPECT_TRUE(q.exec(statement))
            << statement.toStdString() << ": " << q.lastError().text().toStdString();
    }
    // Each row comes back as its fields joined by '|', with NULL read as an empty string: a row
    // (3, 't3', NULL, 'd3', ...) becomes "3|t3||d3|...".
    QStringList column(const QString &statement)
    {
        QStringList out;
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        EXPECT_TRUE(q.exec(statement)) << q.lastError().text().toStdString();
        while (q.next()) {
            QStringList fields;
            for (int i = 0; i < q.record().count(); ++i)
                fields << q.value(i).toString();
            out << fields.join('|');
        }
        return out;
    }

private:
    QString m_name;
};

class DataModuleTest : public testing::Test
{
protected:
    // Deleting the error log first means every log check sees only lines written during this test.
    DataModuleTest() { QFile::remove(home.home().errorLogFile()); }
    QString dbFile() const { return home.home().databaseFile(); }

    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
};

TEST_F(DataModuleTest, FreshBuiltDatabaseConnects)
{
    // Unlike the other tests, this one passes a non-empty third argument, and the connect must
    // still succeed without any message.
    rw::TfrmDM dm(home.home(), messages, "*&^9pelvqum4826", &clock);
    EXPECT_TRUE(dm.ConnectDatabase());
    EXPECT_TRUE(dm.isConnected());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(dm.ConnectDatabase()) << "connecting again reopens";
    EXPECT_TRUE(dm.database().tables().contains("msgInfo"));
}

// The name becomes the test's suffix through the generator at the end of INSTANTIATE_TEST_SUITE_P;
// prepare leaves the path in one bad state.
struct BadFileCase
{
    const char *name;
    std::function<void(const QString &path)> prepare;
};

class DataModuleBadFile : public DataModuleTest, public testing::WithParamInterface<BadFileCase>
{
};

// Existence and bytes are recorded before the module runs, so the checks below catch a module that
// creates a missing file, or rewrites or repairs a bad one.
TEST_P(DataModuleBadFile, RefusesWithOneMessageAndLeavesTheFileAlone)
{
    QFile::remove(dbFile());
    GetParam().prepare(dbFile());
    const bool existed = QFileInfo::exists(dbFile());
    const QByteArray before = readBytes(dbFile());

    rw::TfrmDM dm(home.home(), messages, QString(), &clock);
    EXPECT_FALSE(dm.ConnectDatabase());
    EXPECT_FALSE(dm.isConnected());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, "plain");
    EXPECT_TRUE(messages.shown[0].text.startsWith("Connect to database error, "))
        << messages.shown[0].text.toStdString();
    // The message must carry a reason after the fixed prefix, not just the prefix.
    EXPECT_GT(messages.shown[0].text.size(), QString("Connect to database error, ").size())
        << "a reason follows";

    EXPECT_EQ(QFileInfo::exists(dbFile()), existed);
    EXPECT_EQ(readBytes(dbFile()), before);
}

// The last two cases are valid SQLite files that lack tables the module expects: one has neither
// msgInfo nor LangFileInfo, the other has msgInfo only.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataModuleBadFile,
    testing::Values(BadFileCase{"Missing", [](const QString &) {}},
                    BadFileCase{"Empty",
                                [](const QString &p) {
                                    // Opening WriteOnly creates a zero-byte file, which is closed
                                    // when f leaves the lambda.
                                    QFile f(p);
                                    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                                }},
                    BadFileCase{"TextFile",
                                [](const QString &p) {
                                    QFile f(p);
                                    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                                    f.write("[sys]\r\nMainCaption=not a database at all, just text\r\n");
                                }},
                    BadFileCase{"Folder", [](const QString &p) { QDir().mkpath(p); }},
                    BadFileCase{"SqliteWithoutTables",
                                [](const QString &p) { SideConnection(p).exec("create table other (x)"); }},
                    BadFileCase{
                        "SqliteWithoutLangFileInfo",
                        [](const QString &p) { SideConnection(p).exec("create table msgInfo (MsgType)"); }}),
    [](const testing::TestParamInfo<BadFileCase> &info) { return info.param.name; });

// With the sys folder gone the connect must fail, and the module must not create the folder again.
TEST_F(DataModuleTest, MissingSysFolderIsRefusedAndNotCreated)
{
    QDir(home.home().sysDir()).removeRecursively();
    rw::TfrmDM dm(home.home(), messages, QString(), &clock);
    EXPECT_FALSE(dm.ConnectDatabase());
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(home.home().sysDir()));
}

// The current names stay empty until the first successful lookup. An unknown id such as 7 or -1
// returns "" and keeps the last names, with no error-log line.
TEST_F(DataModuleTest, LangFileComesFromTheRowAndNoRowKeepsTheNames)
{
    rw::TfrmDM dm(home.home(), messages, QString(), &clock);
    ASSERT_TRUE(dm.ConnectDatabase());
    EXPECT_EQ(dm.currentLangFile(), "");

    EXPECT_EQ(dm.GetLangFile(0), "sys/LangCHN.MUL");
    EXPECT_EQ(dm.currentLangFile(), "sys/LangCHN.MUL");
    EXPECT_EQ(dm.currentLangTxtFile(), "sys/LangCHN.txt");

    EXPECT_EQ(dm.GetLangFile(1), "sys/LangENG.MUL");
    EXPECT_EQ(dm.currentLangTxtFile(), "sys/LangENG.txt");

    EXPECT_EQ(dm.GetLangFile(7), "");
    EXPECT_EQ(dm.GetLangFile(-1), "");
    EXPECT_EQ(dm.currentLangFile(), "sys/LangENG.MUL");
    EXPECT_EQ(dm.currentLangTxtFile(), "sys/LangENG.txt");
    EXPECT_FALSE(QFile::exists(home.home().errorLogFile()));
}

// Reads the shipped LangFileInfo rows directly, without the module; column joins each row's four
// fields with '|'.
TEST_F(DataModuleTest, LanguageRowsAreTheShippedOnes)
{
    SideConnection side(dbFile());
    EXPECT_EQ(side.column("select LangID, LangName, LangFile, LangTxtFile from LangFileInfo order by 1"),
              QStringList({QStringLiteral("0|中文|sys/LangCHN.MUL|sys/LangCHN.txt"),
                           "1|English|sys/LangENG.MUL|sys/LangENG.txt"}));
}

// The column is renamed through a second connection after the module has connected and looked up
// id 1. The module's next statement therefore fails, and exactly one CRLF-ended log line follows:
// the fake clock's time, a tab, the message and a trailing tab.
TEST_F(DataModuleTest, FailingLangFileStatementIsLoggedAndKeepsTheNames)
{
    rw::TfrmDM dm(home.home(), messages, QString(), &clock);
    ASSERT_TRUE(dm.ConnectDatabase());
    dm.GetLangFile(1);
    SideConnection(dbFile()).exec("alter table LangFileInfo rename column LangTxtFile to Other");

    EXPECT_EQ(dm.GetLangFile(0), "");
    EXPECT_EQ(dm.currentLangFile(), "sys/LangENG.MUL");
    const QString log = rw::fromGbk(readBytes(home.home().errorLogFile()));
    EXPECT_TRUE(log.startsWith("2026-12-13 08:30:00\tGet LangFile error: ")) << log.toStdString();
    EXPECT_TRUE(log.endsWith("\t\r\n"));
    EXPECT_EQ(log.count("\r\n"), 1);
}

TEST_F(DataModuleTest, ALanguageFileOutsideTheAppHomeIsRefusedAndLogged)
{
    rw::TfrmDM dm(home.home(), messages, QString(), &clock);
    ASSERT_TRUE(dm.ConnectDatabase());
    EXPECT_EQ(dm.GetLangFile(1), "sys/LangENG.MUL");
    SideConnection side(dbFile());
    // Twelve LangFile values: ones outside the home, and ones inside it that are not a
    // sys/NAME.MUL file.
    const char *const refused[] = {"/tmp/x", "../x", "sys/../../x", "C:\\\\x.MUL", "..\\\\x",
                                   // Inside the home, but no language file of sys/: the
                                   // translators would write into it.
                                   "sys/NewTarnwickLib.lib", "sys/System.dt", "sys/LangCHN.txt",
                                   "LangCHN.MUL", "sys/sub/LangCHN.MUL", "sys/.MUL", "sys/../LangCHN.MUL"};
    for (const char *name : refused) {
        // Each value is written into row 0 through the side connection, and the module reads the
        // row again on every call.
        side.exec(QStringLiteral("update LangFileInfo set LangFile = '%1' where LangID = 0").arg(QLatin1String(name)));
        EXPECT_EQ(dm.GetLangFile(0), "") << name;
        EXPECT_EQ(dm.currentLangFile(), "sys/LangENG.MUL") << name; // the current names stay
    }
    side.exec("update LangFileInfo set LangFile = 'sys/LangCHN.MUL', LangTxtFile = '/etc/passwd' where LangID = 0");
    EXPECT_EQ(dm.GetLangFile(0), "");
    const QString log = rw::fromGbk(readBytes(home.home().errorLogFile()));
    // Thirteen refusals: the twelve LangFile values of the loop, plus the LangTxtFile of the
    // statement above.
    EXPECT_EQ(log.count("a language file must be a relative path inside the program's folder"), 13);
    EXPECT_TRUE(
        log.contains("refused 'sys/NewTarnwickLib.lib' of LangID 0, a language file must be a relative path "
                     "inside the program's folder: sys/NAME.MUL"))
        << log.toStdString();
    EXPECT_TRUE(
        log.contains("refused '/etc/passwd' of LangID 0, a language file must be a relative path inside the "
                     "program's folder: sys/NAME.txt"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("refused '/tmp/x' of LangID 0")) << log.toStdString();
    // A file of sys/ is fine, also through a detour, and used by its plain name.
    side.exec("update LangFileInfo set LangFile = 'sys/../sys/LangCHN.MUL', LangTxtFile = 'sys/LangCHN.txt' "
              "where LangID = 0");
    // 'sys/../sys/LangCHN.MUL' resolves inside sys, so it is accepted and returned in its plain
    // form.
    EXPECT_EQ(dm.GetLangFile(0), "sys/LangCHN.MUL");
    // A database of a Windows console: its separators, and any case of the extension.
    side.exec("update LangFileInfo set LangFile = 'sys\\LangCHN.mul', LangTxtFile = 'sys\\LangCHN.TXT' where "
              "LangID = 0");
    // Backslash separators come back as '/', and the extension's case is kept as stored.
    EXPECT_EQ(dm.GetLangFile(0), "sys/LangCHN.mul");
    EXPECT_EQ(dm.currentLangTxtFile(), "sys/LangCHN.TXT");
}

// Without a connect the lookup fails, and the failure goes to the error log rather than to a
// message box.
TEST_F(DataModuleTest, UnconnectedModuleLogsLangFileFailure)
{
    rw::TfrmDM dm(home.home(), messages, QString(), &clock);
    EXPECT_EQ(dm.GetLangFile(0), "");
    EXPECT_TRUE(rw::fromGbk(readBytes(home.home().errorLogFile())).contains("\tGet LangFile error: "));
}

// The old table has no Id. Rows are numbered in insertion order, not by Happen_T: t2's earlier
// time still gets Id 2. Its NULL Device reads back empty.
TEST_F(DataModuleTest, OldMsgInfoGetsIdOnceWithRowsKept)
{
    {
        SideConnection side(dbFile());
        side.exec("drop table msgInfo");
        side.exec("create table msgInfo (MsgType TEXT, Device TEXT, MsgDescription TEXT, Happen_T TEXT)");
        side.exec("insert into msgInfo values ('t1', 'MAC001E00000001', '端口1断开', '2019-05-13 08:00:00')");
        side.exec("insert into msgInfo values ('t2', 'MAC001E00000002', 'd2', '2019-05-12 08:00:00')");
        side.exec("insert into msgInfo values ('t3', NULL, 'd3', '2019-05-14 08:00:00')");
    }
    rw::TfrmDM dm(home.home(), messages, QString(), &clock);
    ASSERT_TRUE(dm.ConnectDatabase());
    EXPECT_TRUE(dm.EnsureMsgInfoId());

    SideConnection side(dbFile());
    EXPECT_EQ(side.column("select Id, MsgType, Device, MsgDescription, Happen_T from msgInfo order by Id"),
              QStringList({QStringLiteral("1|t1|MAC001E00000001|端口1断开|2019-05-13 08:00:00"),
                           "2|t2|MAC001E00000002|d2|2019-05-12 08:00:00", "3|t3||d3|2019-05-14 08:00:00"}));
    const QStringList schema =
        side.column("select type, name from sqlite_master where tbl_name = 'msgInfo' order by 2");
    EXPECT_TRUE(schema.contains("index|idx_msgInfo_Happen_T")) << schema.join(", ").toStdString();

    // EnsureMsgInfoId returns true only when it altered the table. After the second call there is
    // still one msgInfo entry, and the next insert gets Id 4, one past the migrated rows.
    EXPECT_FALSE(dm.EnsureMsgInfoId()) << "the second time nothing is altered";
    EXPECT_EQ(side.column("select sql from sqlite_master where name = 'msgInfo'").size(), 1);
    side.exec("insert into msgInfo (MsgType) values ('t4')");
    EXPECT_EQ(side.column("select max(Id) from msgInfo"), QStringList({"4"}));
}

// PrepareLog adds a Console column left NULL for old rows (shown as '-' by coalesce) and the
// Device and Happen_T indexes. The second call adds neither a second column nor a second index.
TEST_F(DataModuleTest, AnOlderFileGainsTheConsoleColumnOnPreparingTheLog)
{
    {
        SideConnection side(dbFile());
        side.exec("drop table msgInfo");
        side.exec("create table msgInfo (MsgType TEXT, Device TEXT, MsgDescription TEXT, Happen_T TEXT)");
        side.exec("insert into msgInfo values ('t1', 'd1', 'm1', '2019-05-13 08:00:00')");
    }
    rw::TfrmDM dm(home.home(), messages, QString(), &clock);
    ASSERT_TRUE(dm.ConnectDatabase());
    dm.PrepareLog();
    dm.PrepareLog(); // a second console's connect changes nothing

    SideConnection side(dbFile());
    EXPECT_EQ(side.column("select Id, MsgType, coalesce(Console, '-') from msgInfo"), QStringList({"1|t1|-"}));
    const QStringList schema =
        side.column("select name from sqlite_master where tbl_name = 'msgInfo' and type = 'index' order by 1");
    EXPECT_EQ(schema, QStringList({"idx_msgInfo_Device", "idx_msgInfo_Happen_T"}));
}

// A table already in the current form is not rebuilt: the schema text of every object is the same
// before and after.
TEST_F(DataModuleTest, CurrentMsgInfoIsLeftAlone)
{
    rw::TfrmDM dm(home.home(), messages, QString(), &clock);
    ASSERT_TRUE(dm.ConnectDatabase());
    const QStringList before = SideConnection(dbFile()).column("select sql from sqlite_master order by name");
    EXPECT_FALSE(dm.EnsureMsgInfoId());
    EXPECT_EQ(SideConnection(dbFile()).column("select sql from sqlite_master order by name"), before);
}

// The rebuild needs the name msgInfo_rebuild, which a view already holds. DatabaseError is thrown,
// and the old rows and the view survive, so all steps of the rebuild were rolled back together.
TEST_F(DataModuleTest, FailedUpgradeThrowsAndRollsBack)
{
    {
        SideConnection side(dbFile());
        side.exec("drop table msgInfo");
        side.exec("create table msgInfo (MsgType TEXT, Device TEXT, MsgDescription TEXT, Happen_T TEXT)");
        side.exec("insert into msgInfo values ('t1', 'd', 'x', '2019-05-13 08:00:00')");
        // The name the rebuild needs is taken by a view, so the rebuild fails part-way.
        side.exec("create view msgInfo_rebuild as select 1");
    }
    rw::TfrmDM dm(home.home(), messages, QString(), &clock);
    ASSERT_TRUE(dm.ConnectDatabase());
    EXPECT_THROW(dm.EnsureMsgInfoId(), rw::DatabaseError);

    SideConnection side(dbFile());
    EXPECT_EQ(side.column("select * from msgInfo"), QStringList({"t1|d|x|2019-05-13 08:00:00"}));
    EXPECT_EQ(side.column("select type from sqlite_master where name = 'msgInfo_rebuild'"),
              QStringList({"view"}));
}

// Two modules on one file get different connection names. A row written through the first is
// visible to a side connection, and the second module still reads LangFileInfo meanwhile.
TEST_F(DataModuleTest, AnotherConnectionReadsWhileTheModuleIsOpen)
{
    rw::TfrmDM first(home.home(), messages, QString(), &clock);
    rw::TfrmDM second(home.home(), messages, QString(), &clock);
    ASSERT_TRUE(first.ConnectDatabase());
    ASSERT_TRUE(second.ConnectDatabase());
    EXPECT_NE(first.connectionName(), second.connectionName());

    QSqlQuery write(first.database());
    ASSERT_TRUE(write.exec("insert into msgInfo (MsgType, Happen_T) values ('x', '2019-05-13 08:00:00')"));
    EXPECT_EQ(SideConnection(dbFile()).column("select count(*) from msgInfo"), QStringList({"1"}));
    EXPECT_EQ(second.GetLangFile(1), "sys/LangENG.MUL");
}

} // namespace
