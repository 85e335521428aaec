// ringwatch-cli alarms as a process on a private app home: import, query with
// its filters, delete and export, with their exit codes. No network: the
// alarms command never opens the endpoint.
// (With the widget tests: ringwatch-cli links the GUI library.)

#include "storage/profile_file.h"
#include "support/pg_server.h"
#include "support/temp_home.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every process started in this file runs this binary, whose folder comes in as RW_TEST_BIN_DIR at
// compile time.
const QString kCli = QStringLiteral(RW_TEST_BIN_DIR "/ringwatch-cli");

// Exit code and both captured streams of one finished ringwatch-cli run. run() and db() each fill
// all three fields from the finished QProcess.
struct CliRun
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

class AlarmCli : public ::testing::Test
{
protected:
    // Runs "--home <this fixture's home> alarms" followed by args, so each call works on the
    // test's own home and database. The input is written and the write channel closed before
    // waiting, so a command that reads standard input to its end sees end of input at once.
    // Without the close, an import would wait for more lines until the 30 second limit ran out. A
    // failed start or finish only records a failure, and the exit code Qt reports is still
    // returned.
    CliRun run(const QStringList &args, const QByteArray &input = QByteArray())
    {
        QProcess p;
        p.start(kCli, QStringList{QStringLiteral("--home"), home.path(), QStringLiteral("alarms")} + args);
        EXPECT_TRUE(p.waitForStarted());
        p.write(input);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(30000));
        return CliRun{p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    }

    // The rows a query prints with --json, as "Device|MsgDescription" in order.
    QStringList query(const QStringList &filters)
    {
        // Cleared first, so that after the call consoles holds exactly this query's Console
        // values, in the same order as the returned rows.
        consoles.clear();
        const CliRun r = run(QStringList{QStringLiteral("query"), QStringLiteral("--json")} + filters);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        QJsonParseError error{};
        // If parsing fails, doc.array() is empty and the loop adds nothing. The failure then shows
        // twice: once as the parse error, with the raw output, and once as a row mismatch.
        const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
        QStringList rows;
        for (const QJsonValue &v : doc.array()) {
            const QJsonObject o = v.toObject();
            // QJsonObject keeps its keys sorted, so this checks that each row has exactly these
            // six fields, no more and no fewer.
            EXPECT_EQ(o.keys(), (QStringList{"Console", "Device", "Happen_T", "Id", "MsgDescription", "MsgType"}));
            rows << o.value("Device").toString() + '|' + o.value("MsgDescription").toString();
            consoles << o.value("Console").toString();
        }
        return rows;
    }

    // Each TEST_F builds a new fixture, so each test starts from its own fresh home.
    rwtest::TempHome home;
    QStringList consoles; // of the last query's rows
};

// Builds one compact JSON object with the four imported fields, and no Console or Id. Compact
// output has no newlines inside it, so with the '\n' added each Row is exactly one input line.
QByteArray Row(const char *type, const char *device, const char *text, const char *time)
{
    QJsonObject o;
    o.insert("MsgType", QString::fromUtf8(type));
    o.insert("Device", QString::fromUtf8(device));
    o.insert("MsgDescription", QString::fromUtf8(text));
    o.insert("Happen_T", QString::fromUtf8(time));
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

const QByteArray kRows = Row("环路端口消息", "10.1.0.1", "环路端口1掉线", "2026-12-01 08:00:00") +
                         Row("普通端口消息", "10.1.0.10", "端口3 Link", "2026-12-01 09:30:00") + "\n" +
                         Row("电源消息", "10.1.0.2", "电源1掉电", "2026-12-02 00:00:00") +
                         Row("IO告警", "10.2.0.1", "输入1 \"高\"", "2026-11-30 23:59:59");

TEST_F(AlarmCli, ImportedRowsAreQueriedByTimeDevicePrefixAndType)
{
    // The four rows come in on standard input. The count is printed on standard output as "4 rows
    // imported".
    const CliRun imported = run({QStringLiteral("import")}, kRows);
    ASSERT_EQ(imported.code, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.out, "4 rows imported\n");

    // Oldest first, every field back as imported.
    EXPECT_EQ(query({}), (QStringList{"10.2.0.1|输入1 \"高\"", "10.1.0.1|环路端口1掉线", "10.1.0.10|端口3 Link",
                                      "10.1.0.2|电源1掉电"}));
    // Each case's filters go after "query --json", and rows lists the expected
    // "Device|MsgDescription" results, oldest first.
    const struct
    {
        QStringList filters;
        QStringList rows;
    } cases[] = {
        // Both bounds included.
        {{"--from", "2026-12-01 08:00:00", "--to", "2026-12-02 00:00:00"},
         {"10.1.0.1|环路端口1掉线", "10.1.0.10|端口3 Link", "10.1.0.2|电源1掉电"}},
        {{"--to", "2026-11-30 23:59:59"}, {"10.2.0.1|输入1 \"高\""}},
        // The device is a prefix: .1 also finds .10.
        {{"--device", "10.1.0.1"}, {"10.1.0.1|环路端口1掉线", "10.1.0.10|端口3 Link"}},
        // The type is any part: 端口 finds ring and ordinary port rows.
        {{"--type", "端口"}, {"10.1.0.1|环路端口1掉线", "10.1.0.10|端口3 Link"}},
        {{"--type", "端口", "--device", "10.1.0.10"}, {"10.1.0.10|端口3 Link"}},
        // Wildcards and quotes are text.
        {{"--device", "10.%"}, {}},
        {{"--type", "_"}, {}},
        {{"--type", "'"}, {}},
    };
    // The filters are joined into the trace so that a failure names its case.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filters.join(' ').toStdString());
        EXPECT_EQ(query(c.filters), c.rows);
    }

    // A date without a time of day is refused with exit code 1, and the message names the expected
    // format.
    const CliRun bad = run({QStringLiteral("query"), QStringLiteral("--from"), QStringLiteral("2026-12-01")});
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.err.contains("yyyy-MM-dd HH:mm:ss")) << bad.err.toStdString();
}

TEST_F(AlarmCli, RowsKeepTheirConsoleAndTheQueryFiltersByIt)
{
    // The console name "Desk 1" is written into the home's settings before the import. Rows that
    // carry no Console are stored under this name.
    rw::ProfileFile(home.home().settingsFile()).writeString(QStringLiteral("Console"), QStringLiteral("Name"),
                                                        QStringLiteral("Desk 1"));
    // The second line is the same kind of row with a Console field added. The import input
    // therefore mixes a row without a console and a row with its own console.
    QJsonObject other = QJsonDocument::fromJson(Row("电源消息", "10.3.0.1", "电源2掉电", "2026-12-03 10:00:00")).object();
    other.insert("Console", QStringLiteral("Plant B"));
    const QByteArray rows = Row("电源消息", "10.3.0.2", "电源1掉电", "2026-12-03 09:00:00") +
                            QJsonDocument(other).toJson(QJsonDocument::Compact) + '\n';
    ASSERT_EQ(run({QStringLiteral("import")}, rows).code, 0);

    // Ordered by Happen_T, 09:00 before 10:00. consoles keeps the same order.
    EXPECT_EQ(query({}), (QStringList{"10.3.0.2|电源1掉电", "10.3.0.1|电源2掉电"}));
    EXPECT_EQ(consoles, (QStringList{"Desk 1", "Plant B"})); // no Console: this console's name
    EXPECT_EQ(query({"--console", "Plant B"}), QStringList{"10.3.0.1|电源2掉电"});
    // --console matches the whole name only, so "Plant" finds no rows of "Plant B".
    EXPECT_EQ(query({"--console", "Plant"}), QStringList{}); // the whole name

    const CliRun plain = run({QStringLiteral("query"), QStringLiteral("--console"), QStringLiteral("Desk 1")});
    // Without --json each row is one tab-separated line, with the console in the sixth field
    // (index 5). value() returns an empty array for a missing line or field, so short output fails
    // the comparison instead of crashing.
    EXPECT_EQ(plain.out.split('\n').value(0).split('\t').value(5), QByteArray("Desk 1")) << plain.out.toStdString();
    // import takes no --console option and is refused with exit code 1. The console comes only
    // from the rows or the settings.
    EXPECT_EQ(run({QStringLiteral("import"), QStringLiteral("--console"), QStringLiteral("x")}, rows).code, 1);
}

TEST_F(AlarmCli, AnImportWithOneBadLineStoresNothing)
{
    const QByteArray cases[] = {
        "not json\n",
        Row("电源消息", "10.1.0.2", "电源1掉电", "yesterday"),
        R"({"MsgType": "电源消息", "Device": "10.1.0.2", "MsgDescription": 7, "Happen_T": "2026-12-02 00:00:00"})"
        "\n",
        R"({"MsgType": "电源消息", "Device": "10.1.0.2", "Happen_T": "2026-12-02 00:00:00"})"
        "\n",
    };
    for (const QByteArray &bad : cases) {
        SCOPED_TRACE(bad.toStdString());
        // The same home is used for every case. The final empty query shows that the four good
        // rows before the bad line were never stored, on any attempt.
        const CliRun r = run({QStringLiteral("import")}, kRows + bad);
        EXPECT_EQ(r.code, 3);
        EXPECT_TRUE(r.err.contains("line 6")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("nothing imported")) << r.err.toStdString();
        EXPECT_EQ(query({}), QStringList());
    }
}

TEST_F(AlarmCli, DeleteRemovesWhatTheFiltersFindAndExportWritesAWorkbook)
{
    ASSERT_EQ(run({QStringLiteral("import")}, kRows).code, 0);

    const CliRun deleted = run({QStringLiteral("delete"), QStringLiteral("--device"), QStringLiteral("10.1.")});
    ASSERT_EQ(deleted.code, 0) << deleted.err.toStdString();
    EXPECT_EQ(deleted.out, "3 rows deleted\n");
    EXPECT_EQ(query({}), QStringList{"10.2.0.1|输入1 \"高\""});

    QTemporaryDir dir;
    // A name with no extension is written with ".XLS" appended. A name that already ends in .xls
    // is written as given. Both files are expected to start with the same eight bytes.
    const struct
    {
        QString name;
        QString written;
        QByteArray magic;
    } exports[] = {
        {dir.filePath("plain"), dir.filePath("plain.XLS"), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)},
        {dir.filePath("a.xls"), dir.filePath("a.xls"), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)},
    };
    for (const auto &e : exports) {
        SCOPED_TRACE(e.name.toStdString());
        const CliRun r = run({QStringLiteral("query"), QStringLiteral("--export"), e.name});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        // The export count goes to standard error and covers the single row left after the delete.
        EXPECT_TRUE(r.err.contains("1 rows exported")) << r.err.toStdString();
        QFile f(e.written);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.read(8), e.magic);
    }
    // Another extension is refused rather than turned into "out.csv.XLS".
    const CliRun csv = run({QStringLiteral("query"), QStringLiteral("--export"), dir.filePath("out.csv")});
    EXPECT_EQ(csv.code, 1);
    EXPECT_TRUE(csv.err.contains("--export writes .xls or .xlsx, not")) << csv.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("out.csv.XLS")));
    EXPECT_FALSE(QFile::exists(dir.filePath("out.csv")));

    // A folder that does not exist gives exit code 2, not the 1 used for bad arguments.
    const CliRun nowhere =
        run({QStringLiteral("query"), QStringLiteral("--export"), dir.filePath("no such folder/a.xls")});
    EXPECT_EQ(nowhere.code, 2);
    EXPECT_TRUE(nowhere.err.contains("Unable to write to")) << nowhere.err.toStdString();
}

TEST(AlarmCliHome, AHomeWithoutADatabaseFailsWithExitTwo)
{
    // EmptySys makes a home with no alarm database. The query then exits with 2, and nothing is
    // written to its standard input.
    rwtest::TempHome empty(rwtest::TempHome::EmptySys);
    QProcess p;
    p.start(kCli, {QStringLiteral("--home"), empty.path(), QStringLiteral("alarms"), QStringLiteral("query")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardError().contains("no alarm database")) << "";
}

// ringwatch-cli db init | check on the server and on the shipped file.
CliRun db(const rwtest::TempHome &home, const QStringList &args, const QProcessEnvironment &env = {})
{
    QProcess p;
    // An empty environment leaves QProcess's default, which is the test's own environment. Only
    // the PGPASSFILE check passes one.
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(kCli, QStringList{QStringLiteral("--home"), home.path(), QStringLiteral("db")} + args);
    EXPECT_TRUE(p.waitForFinished(30000));
    return CliRun{p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

TEST(DbCli, InitMakesAnEmptyServerDatabaseReadyOnceAndCheckSaysWhatAnswers)
{
    QString reason;
    // shared() returns null and fills reason when no PostgreSQL server is available, and the test
    // is then skipped.
    rwtest::PgServer *server = rwtest::PgServer::shared(&reason);
    if (!server)
        GTEST_SKIP() << reason.toStdString();
    // Each run gets a new, empty database, which is dropped at the end.
    const QString database = server->createDatabase();
    ASSERT_FALSE(database.isEmpty());
    rwtest::TempHome home;
    rw::DatabaseSettings settings = server->settings(database);
    // Points this home at the server database, with "Desk 1" as the console name.
    rwtest::PgServer::useIn(home.home(), settings, QStringLiteral("Desk 1"));

    // Before init, check fails with exit code 2 and tells the user to run "db init".
    CliRun r = db(home, {QStringLiteral("check")});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("db init")) << r.err.toStdString();
    // Both inits must exit with 0. The second runs on a database that is already initialised.
    for (int i = 0; i < 2; ++i) { // a second init changes nothing
        r = db(home, {QStringLiteral("init")});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
    }
    // The import is run directly because run() belongs to the AlarmCli fixture. It stores one row,
    // which check then reports as "rows: 1".
    QProcess import;
    import.start(kCli, {QStringLiteral("--home"), home.path(), QStringLiteral("alarms"), QStringLiteral("import")});
    import.write(R"({"MsgType": "t", "Device": "d", "MsgDescription": "m", "Happen_T": "2026-12-13 10:00:00"})"
                 "\n");
    import.closeWriteChannel();
    ASSERT_TRUE(import.waitForFinished(30000));
    ASSERT_EQ(import.exitCode(), 0) << import.readAllStandardError().toStdString();
    r = db(home, {QStringLiteral("check")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("driver: QPSQL\nserver: PostgreSQL ")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("rows: 1\n")) << r.out.toStdString();

    // A wrong password is refused and never printed.
    settings.password = QStringLiteral("not-the-Password-42");
    rwtest::PgServer::useIn(home.home(), settings);
    r = db(home, {QStringLiteral("check")});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("password authentication failed")) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("not-the-Password-42") || r.err.contains("not-the-Password-42"));

    // No password in the settings: libpq takes it from PGPASSFILE.
    QTemporaryDir dir;
    const QString passFile = dir.filePath(QStringLiteral("pgpass"));
    QFile f(passFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A libpq password-file line of the form host:port:database:user:password. Here the host is
    // the server's socket folder and the database is any.
    f.write((server->socketDir() + QStringLiteral(":5432:*:ringwatch:") + server->password() + '\n').toUtf8());
    f.close();
    // libpq ignores a password file that others can read, so the file is made readable and
    // writable by its owner only.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // With the password cleared, PGPASSFILE is the only source left for it.
    settings.password.clear();
    rwtest::PgServer::useIn(home.home(), settings);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSFILE"), passFile);
    r = db(home, {QStringLiteral("check")}, env);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    server->dropDatabase(database);
}

TEST(DbCli, CheckOnTheShippedFile)
{
    rwtest::TempHome home;
    // A default TempHome holds the SQLite file, so check reports the QSQLITE driver and no rows.
    const CliRun r = db(home, {QStringLiteral("check")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("driver: QSQLITE\nserver: SQLite 3.")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("rows: 0\n")) << r.out.toStdString();
    // "drop" is not a db subcommand that runs here; it gives exit code 1.
    EXPECT_EQ(db(home, {QStringLiteral("drop")}).code, 1);
}

} // namespace
