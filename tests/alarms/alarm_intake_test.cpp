#include "alarms/alarm_intake.h"

#include "alarms/alarm_list.h"
#include "common/console.h"
#include "storage/error_log.h"
#include "support/fake_messages.h"
#include "support/temp_home.h"

#include <QFile>
#include <QHostAddress>
#include <gtest/gtest.h>

using namespace rw;

namespace {

quint32 ip(const char *text)
{
    return QHostAddress(QString::fromLatin1(text)).toIPv4Address();
}

class Intake : public ::testing::Test
{
protected:
    Intake()
    {
        console.home = home.home();
        console.clock = &clock;
    }
    AlarmIntake &intake(AlarmLimits limits = {})
    {
        m_intake = std::make_unique<AlarmIntake>(list, console, log, limits, [this] { return nowMs; });
        return *m_intake;
    }
    int add(quint32 sender, int rows, const QString &what = QStringLiteral("row"))
    {
        int added = 0;
        for (int i = 0; i < rows; ++i)
            added += m_intake->addRow(sender, AlarmType::IoAlarm, "IO告警", "10.0.0.1", what + QString::number(i),
                                      clock.now());
        return added;
    }
    QString logText() const
    {
        QFile f(home.home().errorLogFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    rwtest::TempHome home;
    rwtest::FakeClock clock;
    Console console;
    AlarmList list;
    ErrorLog log{home.home(), &clock};
    qint64 nowMs = 0;
    std::unique_ptr<AlarmIntake> m_intake;
};

} // namespace

TEST_F(Intake, ASenderOverItsBudgetLosesRowsAndOneRowASecondSaysHowMany)
{
    intake();
    const quint32 flood = ip("10.9.9.9");
    const quint32 genuine = ip("10.0.0.7");
    EXPECT_EQ(add(flood, 1500), 1000); // the burst
    EXPECT_EQ(add(genuine, 3), 3);     // others are not held up by it
    nowMs = 500;
    EXPECT_EQ(add(flood, 150), 100); // 200 a second come back
    EXPECT_EQ(m_intake->lostRows(), 550u);

    m_intake->reportLosses();
    ASSERT_EQ(list.count(), 1000 + 3 + 100 + 1);
    const TAlarmMessage &notice = list.at(list.count() - 1);
    EXPECT_EQ(notice.MsgType, QStringLiteral("告警被丢弃"));
    EXPECT_EQ(notice.Device, QStringLiteral("10.9.9.9"));
    EXPECT_EQ(notice.MsgDescription, QStringLiteral("550 条告警超出每秒 200 条（突发 1000 条）的限额"));
    EXPECT_EQ(list.timeText(notice), QStringLiteral("2026-12-13 08:30:00"));
    EXPECT_EQ(notice.type, AlarmType::Notice);
    EXPECT_TRUE(logText().contains(QStringLiteral("Alarm rows dropped (budget 200/s, burst 1000, list bound 200000) - "
                                                  "10.9.9.9: 550")))
        << logText().toStdString();
    // Nothing new lost: no further notice.
    m_intake->reportLosses();
    EXPECT_EQ(list.count(), 1104);
}

TEST_F(Intake, TheSameReportFromTheSameSenderWithinTwoSecondsIsOneRow)
{
    intake();
    const QByteArray report = QByteArray::fromHex("7F3001") + "inputs";
    EXPECT_TRUE(m_intake->takeReport(ip("10.0.0.1"), report));
    nowMs = 1999;
    EXPECT_FALSE(m_intake->takeReport(ip("10.0.0.1"), report));
    EXPECT_TRUE(m_intake->takeReport(ip("10.0.0.2"), report));                 // another sender
    EXPECT_TRUE(m_intake->takeReport(ip("10.0.0.1"), report + QByteArray("x"))); // another report
    nowMs = 4000;
    EXPECT_TRUE(m_intake->takeReport(ip("10.0.0.1"), report));
    EXPECT_EQ(m_intake->lostRows(), 0u);
}

TEST_F(Intake, AFullListKeepsItsRowsCountsNewOnesAndTakesRowsAgainOnceCleared)
{
    AlarmLimits limits;
    limits.maxRows = 10;
    intake(limits);
    EXPECT_EQ(add(ip("10.0.0.1"), 12), 10);
    EXPECT_EQ(list.at(0).MsgDescription, "row0"); // the rows held stay
    m_intake->reportLosses();
    ASSERT_EQ(list.count(), 11); // the notice goes beyond the bound
    EXPECT_EQ(list.at(10).MsgDescription,
              QStringLiteral("2 条告警未保留：告警列表已满（10 条），请保存或清除"));
    list.clear();
    EXPECT_EQ(add(ip("10.0.0.1"), 1), 1);
}

TEST_F(Intake, ManyLosingSendersShareOneNoticeBeyondTheFirstTen)
{
    console.langId = 1;
    AlarmLimits limits;
    limits.burst = 1;
    intake(limits);
    for (int s = 1; s <= 15; ++s)
        add(ip("10.1.0.0") + quint32(s), 3);
    m_intake->reportLosses();
    ASSERT_EQ(list.count(), 15 + AlarmIntake::kMaxNoticeSenders + 1);
    const TAlarmMessage &last = list.at(list.count() - 1);
    EXPECT_EQ(last.MsgType, "Alarms dropped");
    EXPECT_EQ(last.Device, "5 other senders");
    EXPECT_EQ(last.MsgDescription, "10 rows over the budget of 200 a second (bursts up to 1)");
}

TEST_F(Intake, AReportIsKnownByTheBytesItsHandlerReadsAndForgottenAfterTheRepeatTime)
{
    intake();
    const quint32 sender = ip("10.0.0.1");
    QByteArray read(AlarmIntake::kReportBytes, '\x5A');
    read[0] = char(0x7F);
    const QByteArray junkA = read + QByteArray(64488, 'a');
    const QByteArray junkB = read + QByteArray(64488, 'b');
    QByteArray lastByteChanged = read;
    lastByteChanged[AlarmIntake::kReportBytes - 1] = 'x';
    const QByteArray shortReport = QByteArray::fromHex("7F300100");

    EXPECT_TRUE(m_intake->takeReport(sender, junkA));
    EXPECT_FALSE(m_intake->takeReport(sender, junkB)); // only the first 512 bytes are read
    EXPECT_FALSE(m_intake->takeReport(sender, read));
    EXPECT_TRUE(m_intake->takeReport(sender, lastByteChanged));
    EXPECT_TRUE(m_intake->takeReport(sender, shortReport));
    // The buffer is zero-filled: zeros at the end read the same.
    EXPECT_FALSE(m_intake->takeReport(sender, shortReport + QByteArray(300, '\0')));
    EXPECT_FALSE(m_intake->takeReport(sender, QByteArray::fromHex("7F3001")));
    EXPECT_EQ(m_intake->rememberedReports(), 3);
    EXPECT_EQ(m_intake->repeats(), 4u);

    // 20 000 distinct big reports in one second: the table keeps its bound.
    nowMs = 1000;
    for (int i = 0; i < 20000; ++i) {
        QByteArray report = junkA;
        report[100] = char(i & 0xFF);
        report[101] = char(i >> 8);
        EXPECT_TRUE(m_intake->takeReport(sender, report)) << i;
    }
    EXPECT_EQ(m_intake->rememberedReports(), AlarmIntake::kMaxRepeats);
    // Past the repeat time every key goes, not only when the table is full.
    nowMs = 3000;
    EXPECT_TRUE(m_intake->takeReport(sender, junkA));
    EXPECT_EQ(m_intake->rememberedReports(), 1);
}

TEST_F(Intake, BucketsOfQuietSendersAreForgottenAndTheTableKeepsItsBound)
{
    intake();
    for (int s = 0; s < AlarmIntake::kMaxSenders; ++s)
        ASSERT_EQ(add(ip("10.2.0.0") + quint32(s), 1), 1);
    EXPECT_EQ(m_intake->senderBuckets(), AlarmIntake::kMaxSenders);
    // Nobody has filled up again yet and nobody lost a row: the newcomer
    // still gets a bucket of its own, the table no more than its bound.
    const quint32 newcomer = ip("10.3.0.1");
    EXPECT_EQ(add(newcomer, 5), 5);
    EXPECT_FALSE(m_intake->sharesBucket(newcomer));
    EXPECT_EQ(m_intake->senderBuckets(), AlarmIntake::kMaxSenders);
    // 5 ms later every bucket of one row has filled up again (200 a second):
    // they are forgotten as soon as room is needed.
    nowMs = 30;
    EXPECT_EQ(add(ip("10.3.0.2"), 1), 1);
    EXPECT_EQ(m_intake->senderBuckets(), 1);
    // And after a quiet minute without a full table too.
    nowMs = 30 + AlarmIntake::kSharingIdleMs;
    EXPECT_EQ(add(ip("10.3.0.3"), 1), 1);
    EXPECT_EQ(m_intake->senderBuckets(), 1);
    EXPECT_EQ(m_intake->lostRows(), 0u);
}

// One sender floods while 5 000 others send a row each at the same moment:
// the flooder is the one that moves to the shared bucket, and every other
// row is kept.
TEST_F(Intake, WhenTheTableIsFullTheSenderWithTheMostDropsSharesNeverANewcomer)
{
    intake();
    const quint32 flood = ip("10.9.9.9");
    const quint32 second = ip("10.9.9.8");
    EXPECT_EQ(add(flood, 1500), 1000);
    EXPECT_EQ(add(second, 1010), 1000);
    for (int s = 0; s < 5000; ++s)
        ASSERT_EQ(add(ip("10.4.0.0") + quint32(s), 1), 1) << s;
    EXPECT_TRUE(m_intake->sharesBucket(flood));
    EXPECT_TRUE(m_intake->sharesBucket(second));
    EXPECT_EQ(m_intake->sharingSenders(), 2);
    EXPECT_EQ(m_intake->senderBuckets(), AlarmIntake::kMaxSenders);
    // The shared bucket has its own budget: the flooder drains it, not the others'.
    EXPECT_EQ(add(flood, 1500), 1000);
    EXPECT_EQ(add(second, 5), 0);
    EXPECT_EQ(add(ip("10.4.0.1"), 1), 1);
    EXPECT_EQ(list.count(), 1000 + 1000 + 5000 + 1000 + 1);

    // What the two lost before and after they moved is said with the shared bucket's.
    m_intake->reportLosses();
    const TAlarmMessage &notice = list.at(list.count() - 1);
    EXPECT_EQ(notice.Device, QStringLiteral("其他 1 个发送方"));
    EXPECT_EQ(notice.MsgDescription, QStringLiteral("1015 条告警超出每秒 200 条（突发 1000 条）的限额"));
    EXPECT_EQ(m_intake->lostRows(), 500u + 10u + 500u + 5u);
}
