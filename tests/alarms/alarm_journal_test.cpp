// The alarm journal: its lines, what it keeps of an earlier run (complete
// lines, a torn last line ignored, a bound), the cut after a save, and its
// lock.

#include "alarms/alarm_journal.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <gtest/gtest.h>

using namespace rw;

namespace {

const QDateTime kAt(QDate(2026, 12, 13), QTime(8, 30, 5));

TAlarmMessage Row(quint64 seq, const QString &type, const QString &device, const QString &text,
                  AlarmType kind = AlarmType::Port, AlarmTimeForm form = AlarmTimeForm::Console)
{
    TAlarmMessage r;
    r.seq = seq;
    r.at = kAt.addSecs(qint64(seq));
    r.type = kind;
    r.form = form;
    r.MsgType = type;
    r.Device = device;
    r.MsgDescription = text;
    return r;
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The rows of a journal file, by their descriptions.
QStringList Descriptions(const QString &path)
{
    QStringList out;
    for (const TAlarmMessage &r : AlarmJournal::parse(ReadAll(path)))
        out << r.MsgDescription;
    return out;
}

// Lets the journal write what waits (it writes at the end of the turn).
void Turn()
{
    QCoreApplication::processEvents();
}

bool Same(const TAlarmMessage &a, const TAlarmMessage &b)
{
    return a.seq == b.seq && a.at == b.at && a.type == b.type && a.form == b.form && a.MsgType == b.MsgType &&
           a.Device == b.Device && a.MsgDescription == b.MsgDescription;
}

class AlarmJournalTest : public ::testing::Test
{
protected:
    QString file() const { return home.sysFile(QStringLiteral("AlarmJournal.dt")); }
    rwtest::TempHome home;
};

} // namespace

TEST_F(AlarmJournalTest, ALineIsOneJsonRowAndReadsBackWhole)
{
    const TAlarmMessage power = Row(7, QStringLiteral("电源消息"), QStringLiteral("192.168.1.2"),
                                    QStringLiteral("第一路电源不正常"), AlarmType::Power);
    EXPECT_EQ(AlarmJournal::line(power),
              QByteArray("{\"seq\":7,\"at\":") + QByteArray::number(kAt.addSecs(7).toMSecsSinceEpoch()) +
                  ",\"type\":7,\"form\":0,\"MsgType\":\"电源消息\",\"Device\":\"192.168.1.2\","
                  "\"MsgDescription\":\"第一路电源不正常\"}\n");

    // What a device or a file may put in a text comes back as it was.
    const TAlarmMessage rows[] = {
        power,
        Row(8, QStringLiteral("Test_ADD"), QStringLiteral("Dev_1"), QStringLiteral("Dev_1"), AlarmType::Other,
            AlarmTimeForm::Fixed),
        Row(9, QStringLiteral("a \"quoted\" \\ text"), QString(), QStringLiteral("two\nlines\tand \x01"),
            AlarmType::PortMessage, AlarmTimeForm::System),
        Row(10, QString(), QStringLiteral("端口"), QString(QChar(0x2028)), AlarmType::Notice),
    };
    QByteArray all;
    for (const TAlarmMessage &r : rows) {
        const QByteArray line = AlarmJournal::line(r);
        EXPECT_EQ(line.count('\n'), 1) << line.toStdString();
        const std::optional<TAlarmMessage> back = AlarmJournal::parseLine(line);
        ASSERT_TRUE(back) << line.toStdString();
        EXPECT_TRUE(Same(*back, r)) << line.toStdString();
        all += line;
    }
    int bad = -1;
    EXPECT_EQ(AlarmJournal::parse(all, &bad).size(), 4);
    EXPECT_EQ(bad, 0);

    // Anything else is no row.
    for (const char *line : {"", "{}", "not json",
                             "{\"seq\":1,\"at\":null,\"type\":1,\"form\":0,\"MsgType\":\"a\","
                             "\"Device\":\"b\",\"MsgDescription\":\"c\"}",
                             "{\"seq\":1,\"at\":1,\"type\":99,\"form\":0,\"MsgType\":\"a\",\"Device\":\"b\","
                             "\"MsgDescription\":\"c\"}",
                             "{\"seq\":1,\"at\":1,\"type\":1,\"form\":0,\"MsgType\":3,\"Device\":\"b\","
                             "\"MsgDescription\":\"c\"}"})
        EXPECT_FALSE(AlarmJournal::parseLine(QByteArrayView(line))) << line;
}

TEST_F(AlarmJournalTest, AnEarlierRunsCompleteLinesAreKeptAndATornLastLineIsIgnored)
{
    const QByteArray complete = AlarmJournal::line(Row(1, "a", "d", "one")) +
                                AlarmJournal::line(Row(2, "a", "d", "two")) +
                                AlarmJournal::line(Row(3, "a", "d", "three"));
    const QByteArray torn = AlarmJournal::line(Row(4, "a", "d", "four")).left(25);
    WriteAll(file(), complete + torn);
    {
        AlarmJournal journal(file(), 100);
        QString error;
        ASSERT_TRUE(journal.open({Row(11, "b", "d", "now")}, &error)) << error.toStdString();
        EXPECT_EQ(journal.carriedRows(), 3);
        EXPECT_EQ(journal.carried(), complete);
        EXPECT_EQ(journal.droppedAtOpen(), 0);
        EXPECT_EQ(journal.rows(), 4);
        journal.append(Row(12, "b", "d", "later"));
        Turn();
        EXPECT_EQ(Descriptions(file()), (QStringList{"one", "two", "three", "now", "later"}));
        EXPECT_TRUE(ReadAll(file()).endsWith('\n'));

        // A save took the carried rows and "now": the rest stays.
        ASSERT_TRUE(journal.rewrite({Row(12, "b", "d", "later")}, false));
        EXPECT_EQ(journal.carriedRows(), 0);
        journal.append(Row(13, "b", "d", "last"));
    }
    // The journal writes what waits when it goes.
    EXPECT_EQ(Descriptions(file()), (QStringList{"later", "last"}));

    // Only an empty file is left once every row is saved.
    AlarmJournal again(file(), 100);
    ASSERT_TRUE(again.open({}, nullptr));
    EXPECT_EQ(again.carriedRows(), 2);
    ASSERT_TRUE(again.rewrite({}, false));
    EXPECT_EQ(ReadAll(file()), QByteArray());
}

// Everything fed from the network is bounded: an earlier run's rows beyond
// the bound are dropped at open, new rows beyond it are refused and counted
// (a notice row is always taken).
TEST_F(AlarmJournalTest, ItHoldsAtMostItsBoundAndCountsWhatItRefuses)
{
    QByteArray old;
    for (int i = 1; i <= 8; ++i)
        old += AlarmJournal::line(Row(quint64(i), "a", "d", QString::number(i)));
    WriteAll(file(), old);
    AlarmJournal journal(file(), 5);
    ASSERT_TRUE(journal.open({}, nullptr));
    EXPECT_EQ(journal.carriedRows(), 5);
    EXPECT_EQ(journal.droppedAtOpen(), 3);
    EXPECT_EQ(Descriptions(file()), (QStringList{"1", "2", "3", "4", "5"}));

    journal.append(Row(20, "b", "d", "refused"));
    journal.append(Row(21, "b", "d", "refused too"));
    journal.append(Row(22, "n", "d", "notice", AlarmType::Notice));
    Turn();
    EXPECT_EQ(journal.takeRefused(), 2u);
    EXPECT_EQ(journal.takeRefused(), 0u);
    EXPECT_EQ(Descriptions(file()), (QStringList{"1", "2", "3", "4", "5", "notice"}));
}

TEST_F(AlarmJournalTest, ASecondJournalOnTheSameFileIsRefused)
{
    AlarmJournal first(file(), 10);
    ASSERT_TRUE(first.open({}, nullptr));
    AlarmJournal second(file(), 10);
    QString error;
    EXPECT_FALSE(second.open({}, &error));
    EXPECT_EQ(error, file() + QStringLiteral(" is in use by another process"));
    EXPECT_FALSE(second.isOpen());
}
