// The adapter choice in the namespace lab, where the PC has two adapters:
// the dialog's choice is kept by MAC, the endpoint moves to it (Cancel
// changes nothing), and a later start finds the adapter under its new address.

#include "app/UMain.h"
#include "app/USelectIp.h"
#include "app/adapter_controller.h"
#include "console/core_session.h"
#include "storage/adapter_info.h"
#include "support/fake_messages.h"
#include "support/netlab.h"
#include "support/temp_home.h"

#include <QComboBox>
#include <QLabel>
#include <gtest/gtest.h>

using namespace rw;

namespace {

const QString kSecondMac = QStringLiteral("02-52-57-AA-00-01");

TEST(AdapterLab, TheChosenAdapterIsKeptByItsMacAndTheEndpointFollows)
{
    rwtest::NetLab lab;
    RW_NETLAB_UP(lab);
    const QString ns = lab.pcNamespace();
    for (const QStringList &step :
         std::vector<QStringList>{// A second adapter: one end of a veth pair, both ends inside the PC.
                                  {"-n", ns, "link", "add", "rwa0", "address", "02:52:57:aa:00:01", "type",
                                   "veth", "peer", "name", "rwa1"},
                                  {"-n", ns, "addr", "add", "10.88.0.1/24", "dev", "rwa0"},
                                  {"-n", ns, "link", "set", "rwa1", "up"},
                                  {"-n", ns, "link", "set", "rwa0", "up"}})
        ASSERT_TRUE(lab.ip(step)) << step.join(' ').toStdString();
    auto inPc = lab.enterPc();
    ASSERT_TRUE(inPc->ok() && lab.inPcNamespace()) << inPc->error().toStdString();

    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    {
        CoreSession session({home.home(), QString()}, messages, clock);
        session.endpoint.setListenPort(0);
        // Nothing stored: the first adapter.
        EXPECT_EQ(session.console.adapterIp, GetAdapterList().value(0).ip);
        MainWindowOptions options;
        options.openEndpoint = true;
        TFrmMain main(session, options);
        ASSERT_TRUE(session.endpoint.isOpen());

        main.adapters().runDialog = [&]() -> int {
            TFrmSelectIp d(session.console, session.catalog, &main);
            d.show();
            QComboBox *list = d.cbbSelectIp;
            EXPECT_EQ(list->count(), 2);
            EXPECT_EQ(d.lblSelectIp->text(), session.console.adapterIp);
            const int second = list->findText(QStringLiteral("10.88.0.1"), Qt::MatchStartsWith);
            EXPECT_GE(second, 0);
            list->setCurrentIndex(second);
            d.Button1Click();
            return d.result();
        };
        ASSERT_TRUE(main.runCommand("N26"));
        EXPECT_EQ(messages.texts(), QStringList{"操作成功！"});
        EXPECT_EQ(session.settings.ReadAdapterMac(), kSecondMac);
        EXPECT_EQ(session.endpoint.localAddress(), QStringLiteral("10.88.0.1"));

        // Cancel leaves the saved choice and the endpoint as they are, also
        // when the current address belongs to no adapter any more (DHCP).
        for (const QString &current : {QStringLiteral("10.77.0.1"), QStringLiteral("10.99.0.9")}) {
            SCOPED_TRACE(current.toStdString());
            session.console.adapterIp = current;
            main.adapters().runDialog = [&] {
                TFrmSelectIp d(session.console, session.catalog, &main);
                d.show();
                d.reject();
                return d.result();
            };
            ASSERT_TRUE(main.runCommand("N26"));
            EXPECT_EQ(session.settings.ReadAdapterMac(), kSecondMac);
            EXPECT_EQ(session.endpoint.localAddress(), QStringLiteral("10.88.0.1"));
        }
        // Nor does an address of no adapter erase it after OK.
        main.adapters().AfterDialog();
        EXPECT_EQ(session.settings.ReadAdapterMac(), kSecondMac);
        session.console.adapterIp = QStringLiteral("10.77.0.1");
        main.adapters().AfterDialog();
        EXPECT_NE(session.settings.ReadAdapterMac(), kSecondMac);
        EXPECT_EQ(session.endpoint.localAddress(), QStringLiteral("10.77.0.1"));
        session.console.adapterIp = QStringLiteral("10.88.0.1");
        main.adapters().AfterDialog();
        EXPECT_EQ(session.settings.ReadAdapterMac(), kSecondMac);
    }

    // DHCP gives the adapter another address, and a second one besides: the
    // next start binds its first address now.
    ASSERT_TRUE(lab.ip({"-n", ns, "addr", "flush", "dev", "rwa0"}));
    ASSERT_TRUE(lab.ip({"-n", ns, "addr", "add", "10.88.0.7/24", "dev", "rwa0"}));
    ASSERT_TRUE(lab.ip({"-n", ns, "addr", "add", "10.88.1.7/24", "dev", "rwa0"}));
    int listed = 0;
    for (const AdapterInfo &a : GetAdapterList())
        if (a.mac == kSecondMac) {
            ++listed;
            EXPECT_EQ(a.ip, QStringLiteral("10.88.0.7"));
        }
    EXPECT_EQ(listed, 1);
    {
        CoreSession again({home.home(), QString()}, messages, clock);
        EXPECT_EQ(again.console.adapterIp, QStringLiteral("10.88.0.7"));
        EXPECT_EQ(again.EndpointAddress(), QStringLiteral("10.88.0.7"));
    }
    {
        // --bind wins over the saved adapter.
        CoreSession bound({home.home(), QStringLiteral("10.77.0.1")}, messages, clock);
        EXPECT_EQ(bound.EndpointAddress(), QStringLiteral("10.77.0.1"));
    }
}

} // namespace
