/*
 * Tests the batch network tools: building rows from the device registry, handing out new
 * addresses, checking them for duplicates, address rules and ARP conflicts, running a BatchRun
 * that changes or restarts devices one row at a time, and sending monitoring addresses. Recorder
 * and ScriptedArp stand in for the datagram sender and the ARP probe, pauses are recorded rather
 * than slept, and history gathers each row's status every time rowChanged fires. A run is driven
 * by start, then step calls; answers arrive as BatchAckEvent sent to the run, and a row's time-out
 * comes from the console's shared Operation, which also keeps a second run or send from starting.
 */
#include "common/console.h"
#include "common/console_message.h"
#include "common/errors.h"
#include "config/batch_run.h"
#include "protocol/udp_endpoint.h"
#include "support/operation_helpers.h"
#include "support/topology_rig.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

using namespace rw;

namespace {

// Keeps every datagram it is given, or throws NetworkError when fail is set, so a test can play an
// unreachable network.
class Recorder : public DatagramSender
{
public:
    struct Sent
    {
        QString host;
        quint16 port;
        QByteArray bytes;
    };
    QList<Sent> sent;
    bool fail = false;
    void SendDatagram(const QString &host, quint16 port, const QByteArray &bytes) override
    {
        if (fail)
            throw NetworkError(QStringLiteral("down"));
        sent.append({host, port, bytes});
    }
};

// Answers ArpOwner from owners, "No" for any other address, and logs each address asked in order,
// so tests can see which addresses a check or sweep probed.
class ScriptedArp : public ArpProbe
{
public:
    QHash<QString, QString> owners; // address -> "MAC..." (others: "No")
    QStringList asked;
    QString ArpOwner(const QString &address) override
    {
        asked << address;
        return owners.value(address, QStringLiteral("No"));
    }
};

QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

class BatchRunTest : public ::testing::Test
{
protected:
    // Device i gets key MAC001EC00000 plus i in two digits and address 192.168.1.(10 + i), so
    // device 1 sits at .11 and device 2 at .12; addressNumber is raised by the same 10 + i.
    void addDevices(int n)
    {
        for (int i = 1; i <= n; ++i) {
            DeviceAnnouncement a;
            a.key = QStringLiteral("MAC001EC00000%1").arg(i, 2, 10, QLatin1Char('0'));
            a.name = QStringLiteral("SW-%1").arg(i);
            a.ip = QStringLiteral("192.168.1.%1").arg(10 + i);
            a.addressNumber = 0xC0A80100u + quint32(10 + i);
            a.mask = QStringLiteral("255.255.255.0");
            a.gateway = QStringLiteral("192.168.1.1");
            a.dType = QStringLiteral("11");
            a.ringNum = QStringLiteral("1");
            a.tab = QStringLiteral("13");
            rig.registry.AddDevice(a);
        }
    }

    // The pause hook records each wait in ms instead of sleeping; rowChanged appends the row's new
    // status to history, so history holds every status a row passed through.
    std::unique_ptr<BatchRun> makeRun(BatchKind kind)
    {
        BatchRun::Services s;
        s.console = &console;
        s.registry = &rig.registry;
        s.sender = &sender;
        s.pause = [this](int ms) { pauses << ms; };
        s.arp = &arp;
        auto run = std::make_unique<BatchRun>(kind, s);
        run->setRows(BatchRowsOf(rig.registry));
        // The lambda holds the run's raw pointer; the connection goes away with the run, its
        // sender, so it cannot outlive it.
        QObject::connect(run.get(), &BatchRun::rowChanged, [this, r = run.get()](int row) {
            history[row] << r->rows()[row].status;
        });
        return run;
    }

    // True while the running row's time-out timer is armed.
    bool timing() const { return console.operation->timeoutRunning(); }
    // The running row's time-out expires (the operation's own timer).
    void expire() { ASSERT_TRUE(rwtest::ExpireTimeout(console)); }

    QStringList statuses(const BatchRun &run) const
    {
        QStringList out;
        for (const BatchRow &r : run.rows())
            out << r.status;
        return out;
    }

    rwtest::TopologyRig rig;
    Console console;
    Recorder sender;
    ScriptedArp arp;
    QList<int> pauses;
    QHash<int, QStringList> history;
};

} // namespace

TEST_F(BatchRunTest, RowsComeFromTheRegistryInTreeOrder)
{
    addDevices(2);
    const QVector<BatchRow> rows = BatchRowsOf(rig.registry);
    ASSERT_EQ(rows.size(), 2);
    // Row MACs are the registry keys written as six dash-separated pairs; the new-address fields
    // and the status start empty.
    EXPECT_EQ(rows[0].mac, QStringLiteral("00-1E-C0-00-00-01"));
    EXPECT_EQ(rows[1].ip, QStringLiteral("192.168.1.12"));
    EXPECT_EQ(rows[1].mask, QStringLiteral("255.255.255.0"));
    EXPECT_EQ(rows[1].gateway, QStringLiteral("192.168.1.1"));
    EXPECT_TRUE(rows[0].status.isEmpty() && rows[0].newIp.isEmpty());
}

TEST_F(BatchRunTest, HandingOutAddressesStaysBelow255)
{
    addDevices(10);
    QVector<BatchRow> rows = BatchRowsOf(rig.registry);
    rows[3].status = QStringLiteral("OK"); // overwritten too

    // Starting at .250, ten rows would reach .259, past 254, so the request is refused before any
    // row is written.
    auto refused = HandOutAddresses(rows, QStringLiteral("192.168.1.250"), {}, {}, rig.catalog);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->text, QStringLiteral("ip地址范围将超过254，请减小开始地址."));
    EXPECT_TRUE(rows[0].newIp.isEmpty());

    refused = HandOutAddresses(rows, QStringLiteral("0.1.2.3"), {}, {}, rig.catalog);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->box, BatchRefusal::Box::Information);
    EXPECT_EQ(refused->text, QStringLiteral("IP地址无效,请重新输入!"));

    EXPECT_FALSE(HandOutAddresses(rows, QStringLiteral("192.168.1.245"), QStringLiteral("0.0.0.0"),
                                  QStringLiteral("192.168.1.254"), rig.catalog));
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(rows[i].newIp, QStringLiteral("192.168.1.%1").arg(245 + i));
        EXPECT_TRUE(rows[i].newMask.isEmpty());
        EXPECT_EQ(rows[i].newGateway, QStringLiteral("192.168.1.254"));
    }

    // From a row on: the rows below it, mask and gateway untouched.
    rows[7].newIp = QStringLiteral("10.0.0.252");
    // From row 7 at .252 only rows 8 and 9 are filled, reaching .254; from row 6 the three rows
    // would need .255 and are refused; an empty start address gets its own refusal.
    refused = HandOutAddressesFrom(rows, 7, rig.catalog);
    EXPECT_FALSE(refused);
    EXPECT_EQ(rows[8].newIp, QStringLiteral("10.0.0.253"));
    EXPECT_EQ(rows[9].newIp, QStringLiteral("10.0.0.254"));
    rows[6].newIp = QStringLiteral("10.0.0.252");
    refused = HandOutAddressesFrom(rows, 6, rig.catalog);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->text, QStringLiteral("ip地址范围将超过254，请减小开始地址."));
    rows[6].newIp.clear();
    EXPECT_EQ(HandOutAddressesFrom(rows, 6, rig.catalog)->text, QStringLiteral("开始IP地址不能为空!"));
}

TEST_F(BatchRunTest, TheCheckPassStopsAtTheFirstFault)
{
    addDevices(3);
    struct Case
    {
        const char *what;
        std::function<void(QVector<BatchRow> &, BatchCheckOptions &)> setUp;
        QString refusal; // empty: passes
        bool nothingToChange = false;
    };
    const Case cases[] = {
        {"duplicate",
         [](QVector<BatchRow> &r, BatchCheckOptions &) {
             r[0].newIp = QStringLiteral("192.168.1.50");
             r[1].newIp = QStringLiteral(" 192.168.1.50 ");
         },
         QStringLiteral("新IP地址第:2行，与第1行重复.")},
        {"duplicates allowed",
         [](QVector<BatchRow> &r, BatchCheckOptions &o) {
             r[0].newIp = QStringLiteral("192.168.1.50");
             r[1].newIp = QStringLiteral("192.168.1.50");
             o.noDuplicates = false;
         },
         QString()},
        {"invalid address",
         [](QVector<BatchRow> &r, BatchCheckOptions &) { r[2].newIp = QStringLiteral("230.1.1.1"); },
         QStringLiteral("IP地址: 230.1.1.1 输入不合法，请重新输入.")},
        {"mask that is no address",
         [](QVector<BatchRow> &r, BatchCheckOptions &) {
             r[0].newIp = QStringLiteral("192.168.1.50");
             r[0].newMask = QStringLiteral("255.255.x.0");
         },
         QStringLiteral("IP地址: 255.255.x.0 输入不合法，请重新输入.")},
        {"own address answers: a conflict for a row without status",
         [](QVector<BatchRow> &r, BatchCheckOptions &) { r[0].newIp = QStringLiteral("192.168.1.11"); },
         QStringLiteral("IP地址: 192.168.1.11 与局域网计算机或设备冲突,请重新输入.")},
        {"conflicts not checked",
         [](QVector<BatchRow> &r, BatchCheckOptions &o) {
             r[0].newIp = QStringLiteral("192.168.1.11");
             o.checkConflicts = false;
         },
         QString()},
        {"another owner of a row tried before",
         [](QVector<BatchRow> &r, BatchCheckOptions &) {
             r[1].newIp = QStringLiteral("192.168.1.11");
             r[1].status = QStringLiteral("Retry: 3, Failed");
         },
         QStringLiteral("IP地址: 192.168.1.11 与局域网计算机或设备冲突,请重新输入.")},
        {"nothing to change",
         [](QVector<BatchRow> &r, BatchCheckOptions &) {
             r[0].newIp = QStringLiteral("192.168.1.50");
             r[0].status = QStringLiteral("OK");
         },
         QString(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QVector<BatchRow> rows = BatchRowsOf(rig.registry);
        BatchCheckOptions options;
        c.setUp(rows, options);
        // owners is reset for each case, so one case's probe answers do not carry into the next.
        arp.owners = {{QStringLiteral("192.168.1.11"), QStringLiteral("MAC001EC0000001")}};
        const BatchCheckResult result = CheckBatchAddresses(rows, options, arp, rig.catalog);
        EXPECT_EQ(result.refusal ? result.refusal->text : QString(), c.refusal);
        EXPECT_EQ(result.nothingToChange, c.nothingToChange);
    }

    // A row tried before whose own device already answers for the new
    // address is done: not sent again (a run then has nothing to set).
    QVector<BatchRow> rows = BatchRowsOf(rig.registry);
    rows[1].newIp = QStringLiteral("192.168.1.60");
    rows[1].status = QStringLiteral("Retry: 3, Failed");
    arp.owners = {{QStringLiteral("192.168.1.60"), QStringLiteral("MAC001EC0000002")}};
    // Default options check conflicts; the check updates the row itself, marking it OK with ip set
    // to the new address.
    const BatchCheckResult result = CheckBatchAddresses(rows, {}, arp, rig.catalog);
    EXPECT_FALSE(result.refusal);
    EXPECT_EQ(rows[1].status, QStringLiteral("OK"));
    EXPECT_EQ(rows[1].ip, QStringLiteral("192.168.1.60"));
}

// Where the system has no probe the check cannot run: that is no "nobody
// answers"; the refusal asks whether to go on without the check.
TEST_F(BatchRunTest, AConflictCheckThatCannotRunAsksInsteadOfPassing)
{
    addDevices(2);
    QVector<BatchRow> rows = BatchRowsOf(rig.registry);
    rows[1].newIp = QStringLiteral("192.168.1.61");
    arp.owners = {{QStringLiteral("192.168.1.61"), QStringLiteral("Unchecked")}};
    // "Unchecked" from the probe means it could not look: the result asks whether to go on, naming
    // row 1, instead of passing.
    BatchCheckResult result = CheckBatchAddresses(rows, {}, arp, rig.catalog);
    ASSERT_TRUE(result.refusal);
    EXPECT_TRUE(result.refusal->askToGoOn);
    EXPECT_EQ(result.refusal->row, 1);
    EXPECT_EQ(result.refusal->text,
              QStringLiteral("IP地址: 192.168.1.61 无法检查是否与局域网计算机或设备冲突,是否继续？"));
    // Answered "go on": the same rows without the check pass.
    BatchCheckOptions without;
    without.checkConflicts = false;
    result = CheckBatchAddresses(rows, without, arp, rig.catalog);
    EXPECT_FALSE(result.refusal);
}

TEST_F(BatchRunTest, AnAddressRunSendsOneRowAtATimeAndCountsTheAnswers)
{
    addDevices(3);
    auto run = makeRun(BatchKind::Address);
    // Two seconds become the operation's 2000 ms time-out per row; with retries 0 a row fails at
    // its first expiry.
    run->setTimeoutSeconds(2);
    run->setRetries(0);
    run->rows()[0].newIp = QStringLiteral("192.168.1.30");
    run->rows()[0].newGateway = QStringLiteral("192.168.1.254");
    run->rows()[2].newIp = QStringLiteral("192.168.1.32");
    ASSERT_TRUE(run->start());
    // Only rows with a new address count toward toSet; the run registers itself as the console's
    // batchWindow.
    EXPECT_EQ(run->toSet(), 2);
    EXPECT_EQ(console.batchWindow, run.get());

    // The first step marks row 0 Editing, starts BatchSetNetwork and sends two datagrams for the
    // row to the broadcast address, recording a 50 ms pause after each.
    run->step();
    EXPECT_EQ(statuses(*run), (QStringList{"Editing", "", ""}));
    EXPECT_EQ(console.pending(), PendingOp::BatchSetNetwork);
    EXPECT_TRUE(timing());
    EXPECT_EQ(console.operation->timeout(), 2000);
    ASSERT_EQ(sender.sent.size(), 2);
    EXPECT_EQ(sender.sent[0].bytes.mid(1, 4), hex("100500d0"));
    EXPECT_EQ(sender.sent[1].bytes.mid(1, 4), hex("100500f4"));
    // New address, the current mask, the new gateway.
    EXPECT_EQ(sender.sent[0].bytes.mid(77, 12), hex("c0a8011e" "ffffff00" "c0a801fe"));
    EXPECT_EQ(sender.sent[0].host, QStringLiteral("255.255.255.255"));
    EXPECT_EQ(sender.sent[0].port, 65533);
    EXPECT_EQ(pauses, (QList<int>{50, 50}));
    EXPECT_EQ(run->currentMac(), QStringLiteral("00-1E-C0-00-00-01"));
    EXPECT_EQ(run->currentNewAddress(), QStringLiteral("192.168.1.30"));

    // Waiting: no second send; another device's answer is not the row's.
    run->step();
    EXPECT_EQ(sender.sent.size(), 2);
    // An answer with the address run's number but device 3's MAC leaves row 0 waiting.
    BatchAckEvent other(4, QStringLiteral("001EC0000003"));
    QCoreApplication::sendEvent(run.get(), &other);
    EXPECT_EQ(run->rows()[0].status, QStringLiteral("Editing"));
    // The restart's message number is not this run's.
    BatchAckEvent restartAck(10, QStringLiteral("001EC0000001"));
    QCoreApplication::sendEvent(run.get(), &restartAck);
    EXPECT_EQ(run->rows()[0].status, QStringLiteral("Editing"));

    // The MAC in the answer matches in spite of lower case and a trailing blank; the row turns OK,
    // its ip takes the new address, and successes and progress rise to 1.
    BatchAckEvent ack(4, QStringLiteral("001ec0000001 "));
    QCoreApplication::sendEvent(run.get(), &ack);
    EXPECT_EQ(run->rows()[0].status, QStringLiteral("OK"));
    EXPECT_EQ(run->rows()[0].ip, QStringLiteral("192.168.1.30"));
    EXPECT_EQ(run->successes(), 1);
    EXPECT_EQ(run->progress(), 1);

    run->step(); // row 2 has no new address: passed
    run->step(); // row 3 sent
    EXPECT_EQ(statuses(*run), (QStringList{"OK", "", "Editing"}));
    // With retries 0 the expiry fails row 2 at once, yet the operation stays pending for the rest
    // of the run.
    expire();
    EXPECT_EQ(console.pending(), PendingOp::BatchSetNetwork); // a row's time-out does not end the run
    EXPECT_EQ(run->rows()[2].status, QStringLiteral("Failed")); // retries 0

    bool finished = false;
    QObject::connect(run.get(), &BatchRun::finished, [&] { finished = true; });
    run->step(); // past the last row: the sweep asks for the failed row's address
    EXPECT_TRUE(finished);
    // The sweep asks only about the failed row's new address; as ARP answers "No", the row stays
    // failed.
    EXPECT_EQ(arp.asked, QStringList{"192.168.1.32"});
    EXPECT_FALSE(run->active());
    EXPECT_EQ(console.pending(), PendingOp::Idle);
    EXPECT_FALSE(timing());
    EXPECT_EQ(run->summary(rig.catalog), QStringLiteral("成功: 1, 失败1"));
    EXPECT_TRUE(run->succeeded());

    // Run again: the OK row is skipped, the failed one tried again.
    ASSERT_TRUE(run->start());
    EXPECT_EQ(run->toSet(), 1);
    EXPECT_EQ(statuses(*run), (QStringList{"OK", "", ""}));
}

TEST_F(BatchRunTest, RetriesCountUpThenTheRowFailsAndTheRunGoesOn)
{
    addDevices(2);
    auto run = makeRun(BatchKind::Address);
    run->setRetries(2);
    run->rows()[0].newIp = QStringLiteral("192.168.1.30");
    run->rows()[1].newIp = QStringLiteral("192.168.1.31");
    ASSERT_TRUE(run->start());
    run->step();
    // Retries 2 gives three expiries: two resends, then the row fails with its last count kept in
    // the status.
    for (int i = 0; i < 3; ++i)
        expire();
    EXPECT_EQ(history[0], (QStringList{"Editing", "Retry: 1", "Retry: 2", "Retry: 2, Failed"}));
    // Six datagrams are three sends of two each; the run then moves to row 1 with its retry count
    // reset.
    EXPECT_EQ(sender.sent.size(), 6); // the first send and two resends, both lengths
    EXPECT_EQ(run->current(), 1);
    EXPECT_EQ(run->retryCount(), 0);

    // The device answers late: its row was given up, the answer matches nothing.
    BatchAckEvent late(4, QStringLiteral("001EC0000001"));
    // The late answer no longer matches a waiting row and changes nothing.
    QCoreApplication::sendEvent(run.get(), &late);
    EXPECT_EQ(run->rows()[0].status, QStringLiteral("Retry: 2, Failed"));

    run->step();
    EXPECT_EQ(run->rows()[1].status, QStringLiteral("Editing"));
    expire();
    EXPECT_EQ(run->rows()[1].status, QStringLiteral("Retry: 1"));

    // Cancel: the step and the row's time-out stop; resume starts them again.
    run->pause();
    EXPECT_FALSE(run->running());
    EXPECT_FALSE(timing());
    // Pausing stops the steps and the timer but keeps the operation pending, so no other operation
    // can start in between.
    EXPECT_EQ(console.pending(), PendingOp::BatchSetNetwork);
    run->resume();
    EXPECT_TRUE(run->running());
    EXPECT_TRUE(timing());

    BatchAckEvent ack(4, QStringLiteral("001EC0000002"));
    QCoreApplication::sendEvent(run.get(), &ack);
    EXPECT_EQ(run->rows()[1].status, QStringLiteral("OK"));
    // Past the last row the sweep finds the given-up device at its new address.
    arp.owners = {{QStringLiteral("192.168.1.30"), QStringLiteral("MAC001EC0000001")}};
    // With the last row done, the step runs the sweep, which finds device 1 answering at .30 and
    // turns its given-up row OK.
    run->step();
    EXPECT_EQ(arp.asked, QStringList{"192.168.1.30"});
    EXPECT_EQ(run->rows()[0].status, QStringLiteral("OK"));
    EXPECT_EQ(run->rows()[0].ip, QStringLiteral("192.168.1.30"));
    EXPECT_EQ(run->summary(rig.catalog), QStringLiteral("成功: 2, 失败0"));
}

TEST_F(BatchRunTest, FinishingACancelledRunCountsTheRestAsFailed)
{
    addDevices(3);
    auto run = makeRun(BatchKind::Address);
    for (int i = 0; i < 3; ++i)
        run->rows()[i].newIp = QStringLiteral("192.168.1.%1").arg(30 + i);
    ASSERT_TRUE(run->start());
    run->step();
    BatchAckEvent ack(4, QStringLiteral("001EC0000001"));
    QCoreApplication::sendEvent(run.get(), &ack);
    run->step();
    run->pause();
    // Finishing a paused run counts the acked row as a success and both unfinished rows as
    // failures, probes nothing and leaves the console idle.
    run->finish();
    EXPECT_EQ(run->summary(rig.catalog), QStringLiteral("成功: 1, 失败2"));
    EXPECT_TRUE(arp.asked.isEmpty()); // finishing asks nobody
    EXPECT_EQ(console.pending(), PendingOp::Idle);
    // Nothing left to set.
    for (BatchRow &r : run->rows())
        r.status = QStringLiteral("OK");
    // With every row OK there is nothing to set, and start returns false.
    EXPECT_FALSE(run->start());
}

TEST_F(BatchRunTest, ARestartRunRestartsEveryRowWithItsOwnTexts)
{
    addDevices(2);
    auto run = makeRun(BatchKind::Restart);
    run->setRetries(3);
    // Starting clears this earlier status, which is why row 0's history opens with an empty
    // status; row 1 had nothing to clear.
    run->rows()[0].status = QStringLiteral("成功"); // every run restarts all rows
    ASSERT_TRUE(run->start());
    EXPECT_EQ(run->toSet(), 2);
    run->step();
    EXPECT_EQ(console.pending(), PendingOp::BatchRestart);
    ASSERT_EQ(sender.sent.size(), 2);
    EXPECT_EQ(sender.sent[0].bytes.mid(1, 4), hex("101c00d0"));
    EXPECT_EQ(sender.sent[1].bytes.mid(1, 4), hex("101c00f4"));
    // Restart answers carry their own message number, 10, not the address run's 4.
    BatchAckEvent ack(10, QStringLiteral("001EC0000001"));
    QCoreApplication::sendEvent(run.get(), &ack);
    run->step();
    run->step();
    for (int i = 0; i < 4; ++i)
        expire();
    // Restart rows use the Chinese texts, and retries 3 take four expiries before row 1 fails.
    EXPECT_EQ(history[0], (QStringList{"", "修改中", "成功"}));
    EXPECT_EQ(history[1], (QStringList{"修改中", "重试: 1", "重试: 2", "重试: 3", "重试: 3, 失败"}));
    run->step();
    EXPECT_FALSE(run->active());
    EXPECT_EQ(run->summary(rig.catalog), QStringLiteral("成功: 1, 失败1"));
    EXPECT_TRUE(arp.asked.isEmpty()); // no sweep for restarts
}

TEST_F(BatchRunTest, AnUnknownDeviceArmsNothingAndARunNeverStartsOverAnotherOperation)
{
    addDevices(1);
    auto run = makeRun(BatchKind::Address);
    run->rows()[0].newIp = QStringLiteral("192.168.1.30");
    run->rows()[0].mac = QStringLiteral("00-1E-C0-00-00-99"); // gone from the registry
    ASSERT_TRUE(run->start());
    // The row's MAC is not in the registry, so the step marks it Editing but sends nothing and
    // arms no time-out.
    run->step();
    EXPECT_EQ(run->rows()[0].status, QStringLiteral("Editing"));
    EXPECT_TRUE(sender.sent.isEmpty());
    EXPECT_FALSE(timing());

    // The console runs one operation: a second run is refused untouched.
    auto second = makeRun(BatchKind::Restart);
    second->rows()[0].status = QStringLiteral("x");
    // Start throws while the first run holds the operation, and the second run's rows stay as they
    // were.
    EXPECT_THROW(second->start(), OperationRunningError);
    EXPECT_FALSE(second->active());
    EXPECT_EQ(second->rows()[0].status, QStringLiteral("x"));
    EXPECT_EQ(console.pending(), PendingOp::BatchSetNetwork);
    run->finish();
    EXPECT_EQ(console.pending(), PendingOp::Idle);
    ASSERT_TRUE(second->start());
    EXPECT_EQ(console.pending(), PendingOp::BatchRestart);
    // A run that goes away mid-way leaves the console idle.
    second.reset();
    // Destroying a run that is still active ends its operation.
    EXPECT_EQ(console.pending(), PendingOp::Idle);
}

// On an unreachable network every send fails: the run says so once, marks
// each row failed at once (no retries, no time-outs) and ends.
TEST_F(BatchRunTest, FailedSendsFailTheirRowsAndAreSaidOnceARun)
{
    addDevices(3);
    auto run = makeRun(BatchKind::Address);
    run->setRetries(3);
    for (int i = 0; i < 3; ++i)
        run->rows()[i].newIp = QStringLiteral("192.168.1.%1").arg(30 + i);
    int said = 0;
    QObject::connect(run.get(), &BatchRun::networkError, [&] { ++said; });
    sender.fail = true;
    // Every send throws, so each step fails its row at once, without retries or a timer.
    ASSERT_TRUE(run->start());
    for (int i = 0; i < 3; ++i) {
        run->step();
        EXPECT_EQ(run->rows()[i].status, QStringLiteral("Failed")) << i;
        EXPECT_FALSE(timing()) << i;
    }
    // networkError fired once for three failed rows; a new start lets it fire again, as the second
    // run shows.
    EXPECT_EQ(said, 1);
    run->step(); // past the last row
    EXPECT_FALSE(run->active());
    EXPECT_EQ(console.pending(), PendingOp::Idle);
    EXPECT_EQ(run->summary(rig.catalog), QStringLiteral("成功: 0, 失败3"));

    // The next run says it again, once.
    ASSERT_TRUE(run->start());
    run->step();
    run->step();
    EXPECT_EQ(said, 2);
}

// "255.255.256.0" would go out as 255.255.0.0 and "10.0.0" as 10.0.0.0.
TEST_F(BatchRunTest, NewMasksAndGatewaysAreFourPartsOf0To255)
{
    addDevices(1);
    // A mask or gateway must have four decimal parts of 0 to 255; outer blanks are trimmed, while
    // "0x" and a plus sign are refused.
    const struct
    {
        const char *mask;
        const char *gateway;
        bool refused;
    } cases[] = {
        {"255.255.256.0", "", true}, {"255.255.255", "", true},   {"", "10.0.0", true},
        {"", "192.168.1.1.1", true}, {"255.255.0.0", "", false},  {"", "192.168.1.1", false},
        {" 255.255.255.0 ", "", false}, {"0x.255.255.0", "", true}, {"255.255.+1.0", "", true},
    };
    // CheckBatchAddresses with conflicts off and HandOutAddresses with the same mask and gateway
    // must refuse exactly the same cases.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " / " + c.gateway);
        QVector<BatchRow> rows = BatchRowsOf(rig.registry);
        rows[0].newIp = QStringLiteral("192.168.1.30");
        rows[0].newMask = QString::fromLatin1(c.mask);
        rows[0].newGateway = QString::fromLatin1(c.gateway);
        BatchCheckOptions options;
        options.checkConflicts = false;
        const BatchCheckResult r = CheckBatchAddresses(rows, options, arp, rig.catalog);
        EXPECT_EQ(bool(r.refusal), c.refused);
        // The dialog's "设定(&G)" takes the same rule for its two edits.
        EXPECT_EQ(bool(HandOutAddresses(rows, QStringLiteral("192.168.1.40"), QString::fromLatin1(c.mask),
                                        QString::fromLatin1(c.gateway), rig.catalog)),
                  c.refused);
    }
}

TEST_F(BatchRunTest, MonitoringAddressesAreCheckedThenSentBackToBack)
{
    addDevices(3);
    QVector<MonitoringRow> rows = MonitoringRowsOf(rig.registry);
    ASSERT_EQ(rows.size(), 3);

    // clearCell tells whether the refused cell is emptied: the two out-of-range addresses keep it,
    // while a malformed address and one that fails the host rule clear it.
    const struct
    {
        QString address;
        QString refusal;
        bool clearCell;
    } refusals[] = {
        {"127.0.0.1", rig.catalog.GetMsgText("N_InvalidIPNot127"), false},
        {"224.1.1.1", rig.catalog.GetMsgText("N_InvalidIPBg223"), false},
        {"10", QStringLiteral("IP地址无效,请重新输入!"), true},
        {"10.0.0.255", QStringLiteral("IP地址: 10.0.0.255 输入不合法，请重新输入."), true},
    };
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.address.toStdString());
        rows[1].monitoringIp = c.address;
        const auto r = CheckMonitoringAddresses(rows, rig.catalog);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->refusal.text, c.refusal);
        EXPECT_EQ(r->refusal.row, 1);
        EXPECT_EQ(r->clearCell, c.clearCell);
    }
    // With no row given a monitoring address, the check refuses with its own text.
    rows[1].monitoringIp.clear();
    EXPECT_EQ(CheckMonitoringAddresses(rows, rig.catalog)->refusal.text, QStringLiteral("你没有更改IP地址"));

    rows[0].monitoringIp = QStringLiteral("192.168.1.200");
    rows[1].monitoringIp = QStringLiteral("192.168.1.201");
    rows[2].monitoringIp = QStringLiteral("10.9.8.7");
    EXPECT_FALSE(CheckMonitoringAddresses(rows, rig.catalog));
    QList<int> awaited;
    SendMonitoringAddresses(rows, console, rig.registry, sender, QStringLiteral("192.168.1.2"),
                            QStringLiteral("255.255.255.0"), [&](int row) { awaited << row; });
    EXPECT_EQ(awaited, (QList<int>{0, 1, 2}));
    EXPECT_TRUE(timing());
    EXPECT_EQ(console.operation->timeout(), 1000);
    EXPECT_EQ(console.pending(), PendingOp::BatchMonitoringIp);
    EXPECT_EQ(console.selectedDevice, QStringLiteral("MAC001EC0000003"));
    ASSERT_EQ(sender.sent.size(), 3);
    EXPECT_EQ(sender.sent[0].bytes, QByteArray("SWSRTMSIP") + hex("001ec0000001" "c0a801c8"));
    EXPECT_EQ(sender.sent[2].bytes, QByteArray("SWSRTMSIP") + hex("001ec0000003" "0a090807"));
    // In the PC's subnet by unicast.
    EXPECT_EQ(sender.sent[1].host, QStringLiteral("192.168.1.12"));
    // While it runs, nothing else goes out.
    sender.sent.clear();
    // While the first send's operation runs, another send throws OperationRunningError and sends
    // nothing.
    EXPECT_THROW(SendMonitoringAddresses(rows, console, rig.registry, sender, {}, {}, {}), OperationRunningError);
    EXPECT_TRUE(sender.sent.isEmpty());
    console.operation->finish(OperationOutcome::Success);
    SendMonitoringAddresses(rows, console, rig.registry, sender, QStringLiteral("10.0.0.2"),
                            QStringLiteral("255.255.255.0"), {});
    EXPECT_EQ(sender.sent[0].host, QStringLiteral("255.255.255.255"));
    console.operation->finish(OperationOutcome::Success);

    sender.fail = true;
    // A failing sender lets NetworkError through and leaves the console idle, so no operation
    // stays pending.
    EXPECT_THROW(SendMonitoringAddresses(rows, console, rig.registry, sender, {}, {}, {}), NetworkError);
    EXPECT_EQ(console.pending(), PendingOp::Idle);
}
