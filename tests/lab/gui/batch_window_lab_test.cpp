// The batch dialogs of the window against twenty simulated devices in the
// namespace lab: new addresses with two devices falling silent, a restart of
// the whole plant, monitoring addresses for three switches.
// RW_SHOT_DIR=folder saves a picture of the address grid at the end of its run.

#include "app/UMain.h"
#include "config/gui/UAllIp.h"
#include "config/gui/UAllManageIP.h"
#include "config/gui/UAllRestart.h"
#include "config/gui/batch_controller.h"
#include "config/gui/ip_edit.h"
#include "console/core_session.h"
#include "support/device_plant_lab.h"
#include "support/fake_messages.h"
#include "support/temp_home.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include "gui/window_parts.h"

#include <gtest/gtest.h>

using namespace rw;
using namespace rw::sim;

namespace {

// Twenty devices, all with the same switch type and model in this file.
constexpr int kDevices = 20;

// Builds device n's dashed MAC with its last byte in upper-case hex, so n = 12 gives
// 02-52-57-00-03-0C. This is also the text the dialog grids show in their MAC column.
QString MacOf(int n)
{
    return QStringLiteral("02-52-57-00-03-%1").arg(n, 2, 16, QLatin1Char('0')).toUpper();
}

// Device n starts at 10.77.0.(10+n), so device 5 is at 10.77.0.15.
QString OldIp(int n)
{
    return QStringLiteral("10.77.0.%1").arg(10 + n);
}

// A main window over a CoreSession built from the test home, the bind address, fake message boxes
// and a fake clock. The order of the members matters. messages and clock are declared before
// session, so they exist when the session's constructor takes them. main is declared last, so it
// is destroyed first, before the session it uses.
struct Window
{
    Window(const rwtest::TempHome &home, const QString &bindAddress)
        : session({home.home(), bindAddress}, messages, clock)
    {
        MainWindowOptions options;
        options.openEndpoint = true;
        main = std::make_unique<TFrmMain>(session, options);
        main->resize(1200, 800);
        main->show();
    }

    // Polls the fake's recorded texts until one equals text exactly, giving up after ms
    // milliseconds.
    bool waitForBox(const QString &text, int ms)
    {
        return QTest::qWaitFor([&] { return messages.texts().contains(text); }, ms);
    }

    // Clicks the window's search button, found by its object name.
    void search()
    {
        QTest::mouseClick(rwtest::part<QToolButton>(*main, "ToolButton7"), Qt::LeftButton);
    }

    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    CoreSession session;
    std::unique_ptr<TFrmMain> main;
};

class BatchWindowLab : public ::testing::Test
{
protected:
    // Builds the same kind of plant as the CLI batch test, except that every device is a switch.
    // It then enters the PC namespace before creating the window, so the session is created inside
    // it. The first search must register all twenty devices, and its message boxes are cleared so
    // the tests see only their own.
    void SetUp() override
    {
        RW_NETLAB_UP(lab);
        Plant p;
        std::vector<rwtest::NetLab::DeviceAddress> addresses;
        for (int i = 1; i <= kDevices; ++i) {
            SimDevice d;
            d.mac = ParseMac(MacOf(i));
            d.type = kSwitchType;
            d.tab = 0x13;
            d.ip = ParseAddress(OldIp(i));
            d.mask = ParseAddress(QStringLiteral("255.255.255.0"));
            d.gateway = ParseAddress(QStringLiteral("10.77.0.254"));
            d.name = QStringLiteral("SW-%1").arg(i);
            d.model = QStringLiteral("RW-S1010");
            d.version = QStringLiteral("V2.1.1");
            p.devices.push_back(d);
            addresses.push_back({MacText(d.mac), AddressText(d.ip)});
        }
        const QString file = QDir(home.path()).filePath(QStringLiteral("batch_plant.json"));
        SavePlantFile(p, file);
        ASSERT_TRUE(lab.addDeviceAddresses(addresses)) << lab.error().toStdString();
        sim = lab.startInPlant(rwtest::NetLab::simProgram(), {QStringLiteral("--plant"), file});
        QString log;
        ASSERT_TRUE(rwtest::NetLab::waitForSimReady(sim, 10000, &log)) << log.toStdString();
        inPc = lab.enterPc();
        ASSERT_TRUE(inPc->ok() && lab.inPcNamespace()) << inPc->error().toStdString();
        w = std::make_unique<Window>(home, lab.pcAddress());
        w->search();
        ASSERT_EQ(w->session.registry.DeviceCount(), kDevices) << w->messages.texts().join('\n').toStdString();
        w->messages.shown.clear();
    }

    // Drops the window before leaving the namespace scope, in the reverse order of setup.
    void TearDown() override
    {
        w.reset();
        inPc.reset();
    }

    QString control(const QString &line) { return rwtest::SimControl(sim, line); }

    QJsonObject show(int n)
    {
        const QString reply = control(QStringLiteral("show ") + MacOf(n));
        return QJsonDocument::fromJson(reply.mid(reply.indexOf(QLatin1Char('{'))).toUtf8()).object();
    }

    // The grid row of a device (its MAC cell).
    static int rowOf(const QTableWidget *grid, int n)
    {
        // Scans column 1 of every row. Rows with no item there are skipped, and -1 means the MAC
        // is not shown.
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 1) && grid->item(r, 1)->text() == MacOf(n))
                return r;
        return -1;
    }

    rwtest::NetLab lab;
    rwtest::TempHome home;
    QProcess *sim = nullptr;
    std::unique_ptr<rwtest::NetLab::Scope> inPc;
    std::unique_ptr<Window> w;
};

TEST_F(BatchWindowLab, NewAddressesForTwentyDevicesWithTwoFallingSilent)
{
    // Opens the batch address dialog through its command name; its grid lists the twenty devices
    // found in setup.
    ASSERT_TRUE(w->main->runCommand("N_BatchIP"));
    TFrmAllIp &dialog = w->main->batches().addressDialog();
    ASSERT_TRUE(dialog.isVisible());
    QTableWidget *grid = dialog.StringGrid1;
    ASSERT_EQ(grid->rowCount(), kDevices);
    dialog.ipEdtBegin->setText(QStringLiteral("10.77.0.100"));
    QTest::mouseClick(dialog.btnSetRange, Qt::LeftButton);
    // Rows are in tree order: the new addresses follow the rows, so read them back.
    QHash<int, QString> wanted;
    for (int n = 1; n <= kDevices; ++n) {
        const int r = rowOf(grid, n);
        ASSERT_GE(r, 0) << n;
        wanted[n] = grid->item(r, 6)->text();
        // A prefix check only: each new address must begin with 10.77.0.1.
        ASSERT_TRUE(wanted[n].startsWith(QStringLiteral("10.77.0.1"))) << wanted[n].toStdString();
    }
    // A one-second timeout and two retries give the same status text that the CLI test expects.
    dialog.spEdtOverTime->setValue(1);
    dialog.spEdtReTimes->setValue(2);
    // Every new address is free; the probe of twenty free addresses takes
    // twenty seconds, and the check pass has tests of its own.
    dialog.chkIPCollision->setChecked(false);
    // The two devices are silenced after the grid was filled from the setup's search, so they
    // still have rows.
    ASSERT_TRUE(control(QStringLiteral("silent ") + MacOf(5) + QStringLiteral(" on")).startsWith("ok"));
    ASSERT_TRUE(control(QStringLiteral("silent ") + MacOf(12) + QStringLiteral(" on")).startsWith("ok"));

    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    EXPECT_TRUE(dialog.run().running());
    // Closing is refused while it runs.
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());
    // Waits up to a minute for the summary box of 18 successes and 2 failures.
    ASSERT_TRUE(w->waitForBox(QStringLiteral("成功: 18, 失败2"), 60000)) << w->messages.texts().join('\n').toStdString();
    if (const QString dir = qEnvironmentVariable("RW_SHOT_DIR"); !dir.isEmpty())
        dialog.grab().save(QDir(dir).filePath(QStringLiteral("batch_ip_grid.png")));
    for (int n = 1; n <= kDevices; ++n) {
        SCOPED_TRACE(n);
        const int r = rowOf(grid, n);
        const bool silent = n == 5 || n == 12;
        // Column 5 holds the status. Column 2 switches to the new address only for devices that
        // answered.
        EXPECT_EQ(grid->item(r, 5)->text(), silent ? QStringLiteral("Retry: 2, Failed") : QStringLiteral("OK"));
        EXPECT_EQ(grid->item(r, 2)->text(), silent ? OldIp(n) : wanted[n]);
        EXPECT_EQ(show(n).value("ip").toString(), silent ? OldIp(n) : wanted[n]);
    }

    // Closing after a success starts a search: it finds the eighteen at
    // their new addresses (the silent two stay silent).
    QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    // Button2 closes the dialog now that the run has ended.
    EXPECT_FALSE(dialog.isVisible());
    // Done means the window is enabled again, the console is idle, and the registry holds 18
    // devices, since the silent two no longer answer.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return w->main->isEnabled() && w->session.console.pending() == PendingOp::Idle &&
                   w->session.registry.DeviceCount() == kDevices - 2;
        },
        20000))
        << w->session.registry.DeviceCount();
    // Both lists are sorted because the registry's order need not match the grid's order.
    QStringList found = w->session.registry.deviceAddresses();
    found.sort();
    QStringList expected;
    for (int n = 1; n <= kDevices; ++n)
        if (n != 5 && n != 12)
            expected << wanted[n];
    expected.sort();
    EXPECT_EQ(found, expected);
}

TEST_F(BatchWindowLab, RestartThePlantAndGiveThreeSwitchesAMonitoringAddress)
{
    // Opens the batch restart dialog through its command name, with every device in its grid.
    ASSERT_TRUE(w->main->runCommand("N16"));
    TFrmAllRestart &restart = w->main->batches().restartDialog();
    ASSERT_TRUE(restart.isVisible());
    restart.spEdtOverTime->setValue(2);
    QTest::mouseClick(restart.Button1, Qt::LeftButton);
    // A two-second timeout per device; the run must report 20 successes and 0 failures within a
    // minute.
    ASSERT_TRUE(w->waitForBox(QStringLiteral("成功: 20, 失败0"), 60000)) << w->messages.texts().join('\n').toStdString();
    // Column 5 of every row must show success.
    for (int r = 0; r < restart.StringGrid1->rowCount(); ++r)
        EXPECT_EQ(restart.StringGrid1->item(r, 5)->text(), QStringLiteral("成功")) << r;
    QTest::mouseClick(restart.Button2, Qt::LeftButton);
    // The new search after a success.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // After the restart, all twenty devices answer the new search.
            return w->main->isEnabled() && w->session.console.pending() == PendingOp::Idle &&
                   w->session.registry.DeviceCount() == kDevices;
        },
        20000));
    // Clears the recorded boxes, so the later wait can only match the monitoring dialog's box.
    w->messages.shown.clear();

    ASSERT_TRUE(w->main->runCommand("ToolButton15"));
    TfrmAllManageIP &monitoring = w->main->batches().monitoringDialog();
    ASSERT_TRUE(monitoring.isVisible());
    QTableWidget *grid = monitoring.StringGrid1;
    const QHash<int, QString> addresses{{2, QStringLiteral("10.77.0.1")},
                                        {7, QStringLiteral("10.77.0.200")},
                                        {15, QStringLiteral("10.88.0.15")}};
    for (auto it = addresses.begin(); it != addresses.end(); ++it) {
        const int r = rowOf(grid, it.key());
        ASSERT_GE(r, 0);
        // The address is typed straight into column 3 of the device's row.
        grid->item(r, 3)->setText(it.value());
    }
    QTest::mouseClick(monitoring.Button1, Qt::LeftButton);
    // After the success box, the dialog must close itself within two seconds.
    ASSERT_TRUE(w->waitForBox(QStringLiteral("操作成功！"), 5000)) << w->messages.texts().join('\n').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !monitoring.isVisible(); }, 2000));
    for (int n = 1; n <= kDevices; ++n)
        EXPECT_EQ(show(n).value("monitorIp").toString(), addresses.value(n, QStringLiteral("0.0.0.0"))) << n;
}

} // namespace
