// Who answers for an address, asked on the lab's LAN: the plant's address
// gives the plant's MAC, a third machine its own, our own address our own
// MAC, an unused address "No"; nothing off the adapter's network is probed.

#include "config/arp_probe.h"
#include "support/netlab.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace rw;

namespace {

// Runs `ip -n <ns> -br link show <device>`, whose third field is the link's MAC, and turns it into
// the key the probe returns: "MAC", then the MAC in upper case without colons, e.g.
// 02:99:00:00:00:30 gives "MAC029900000030". It returns an empty string when the output has fewer
// than three fields.
QString macKeyOf(const rwtest::NetLab &lab, const QString &ns, const QString &device)
{
    QString out;
    lab.ip({QStringLiteral("-n"), ns, QStringLiteral("-br"), QStringLiteral("link"), QStringLiteral("show"), device},
           &out);
    // simplified() collapses runs of spaces, so a split on one space yields the fields in order.
    const QStringList f = out.simplified().split(QLatin1Char(' '));
    return f.size() >= 3 ? QStringLiteral("MAC") + f.at(2).toUpper().remove(QLatin1Char(':')) : QString();
}

TEST(ArpLab, OwnersOnTheLanAndNobodyElse)
{
    rwtest::NetLab lab;
    RW_NETLAB_UP(lab);
    ASSERT_TRUE(lab.addOtherHost(QStringLiteral("10.77.0.30"), QStringLiteral("02:99:00:00:00:30")))
        << lab.error().toStdString();
    const QString plantMac = macKeyOf(lab, lab.plantNamespace(), QStringLiteral("plant0"));
    const QString pcMac = macKeyOf(lab, lab.pcNamespace(), QStringLiteral("pc0"));
    // "MAC" plus twelve hex digits is 15 characters, so an empty or malformed key stops the test
    // here.
    ASSERT_EQ(plantMac.size(), 15);

    // The probes below run inside the PC namespace for as long as inPc lives.
    auto inPc = lab.enterPc();
    ASSERT_TRUE(inPc->ok()) << inPc->error().toStdString();
    NeighbourTableArp arp([] { return QStringLiteral("10.77.0.1"); }, [] { return QStringLiteral("255.255.255.0"); });
    EXPECT_EQ(arp.ArpOwner(QStringLiteral("10.77.0.2")), plantMac);
    EXPECT_EQ(arp.ArpOwner(QStringLiteral("10.77.0.30")), QStringLiteral("MAC029900000030"));
    EXPECT_EQ(arp.ArpOwner(QStringLiteral("10.77.0.1")), pcMac);
    EXPECT_EQ(arp.ArpOwner(QStringLiteral("10.77.0.99")), QStringLiteral("No"));

    // Off the adapter's network: "No" without asking anybody.
    EXPECT_EQ(arp.ArpOwner(QStringLiteral("10.78.0.2")), QStringLiteral("No"));
    // A string that is not an address also gives "No".
    EXPECT_EQ(arp.ArpOwner(QStringLiteral("not an address")), QStringLiteral("No"));
    // /proc/thread-self/net/arp is the neighbour table of this thread's namespace; the off-network
    // address must not appear in it, so no probe was sent for it.
    QFile table(QStringLiteral("/proc/thread-self/net/arp"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    EXPECT_FALSE(table.readAll().contains("10.78.0.2"));
}

// NeighbourOf is checked on a fixed table, with no network involved.
TEST(ArpLab, NeighbourTableLines)
{
    const QByteArray table = "IP address       HW type     Flags       HW address            Mask     Device\n"
                             "10.77.0.2        0x1         0x2         aa:bb:cc:00:11:22     *        pc0\n"
                             "10.77.0.99       0x1         0x0         00:00:00:00:00:00     *        pc0\n"
                             "10.77.0.3        0x1         0x6         02:00:00:00:00:03     *        pc0\n";
    EXPECT_EQ(NeighbourOf(table, QStringLiteral("10.77.0.2")), QStringLiteral("aa:bb:cc:00:11:22"));
    EXPECT_EQ(NeighbourOf(table, QStringLiteral("10.77.0.99")), QString()); // incomplete: nobody answered
    // An entry with flags 0x6 still yields its address.
    EXPECT_EQ(NeighbourOf(table, QStringLiteral("10.77.0.3")), QStringLiteral("02:00:00:00:00:03"));
    // A prefix of an address matches no line, so the whole address field must match.
    EXPECT_EQ(NeighbourOf(table, QStringLiteral("10.77.0.")), QString());
}

} // namespace
