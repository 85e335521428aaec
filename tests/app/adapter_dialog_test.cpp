// The adapter dialog without a network of its own: the adapters it lists are
// scripted. OK with nothing listed says so and changes nothing; Cancel never
// touches the saved choice.

#include "app/UMain.h"
#include "app/USelectIp.h"
#include "app/adapter_controller.h"
#include "console/core_session.h"
#include "fake_messages.h"
#include "temp_home.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <gtest/gtest.h>

using namespace rw;

namespace {

class AdapterDialog : public ::testing::Test
{
protected:
    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    CoreSession session{{home.home(), QString()}, messages, clock};
};

TEST_F(AdapterDialog, OkWithNoAdapterListedSaysNoneWasFoundAndChangesNothing)
{
    session.console.adapterIp = QStringLiteral("10.88.0.1");
    TFrmSelectIp d(session.console, session.catalog);
    d.adapters = [] { return QList<AdapterInfo>(); };
    d.show();
    EXPECT_EQ(d.cbbSelectIp->count(), 0);
    d.Button1Click();
    EXPECT_EQ(messages.texts(), QStringList{"未找到网卡！"});
    EXPECT_EQ(d.result(), int(QDialog::Rejected));
    EXPECT_EQ(session.console.adapterIp, QStringLiteral("10.88.0.1"));
}

TEST_F(AdapterDialog, OkTakesTheChosenAdapter)
{
    TFrmSelectIp d(session.console, session.catalog);
    d.adapters = [] {
        return QList<AdapterInfo>{{1, "eth0", "first", "02-00-00-00-00-01", "10.1.0.1", "255.255.255.0"},
                                  {2, "eth1", "second", "02-00-00-00-00-02", "10.2.0.1", "255.255.255.0"}};
    };
    d.show();
    ASSERT_EQ(d.cbbSelectIp->count(), 2);
    EXPECT_EQ(d.cbbSelectIp->itemText(1), QStringLiteral("10.2.0.1 second"));
    d.cbbSelectIp->setCurrentIndex(1);
    d.Button1Click();
    EXPECT_EQ(messages.texts(), QStringList{"操作成功！"});
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    EXPECT_EQ(session.console.adapterIp, QStringLiteral("10.2.0.1"));
}

// After a DHCP change the current address belongs to no adapter: Cancel
// used to save an empty choice.
TEST_F(AdapterDialog, CancelLeavesTheSavedChoiceAsItIs)
{
    TFrmMain main(session);
    session.settings.WriteAdapterMac(QStringLiteral("02-52-57-AA-00-01"));
    session.console.adapterIp = QStringLiteral("10.99.0.9");
    int shownDialogs = 0;
    main.adapters().runDialog = [&] {
        ++shownDialogs;
        return int(QDialog::Rejected);
    };
    ASSERT_TRUE(main.runCommand("N26"));
    EXPECT_EQ(shownDialogs, 1);
    EXPECT_EQ(session.settings.ReadAdapterMac(), QStringLiteral("02-52-57-AA-00-01"));
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
