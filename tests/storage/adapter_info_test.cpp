#include "storage/adapter_info.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

// The adapters differ from machine to machine: only the shape of what comes
// back is checked, never which adapters exist.
TEST(AdapterInfo, EnumerationIsWellFormed)
{
    const QList<rw::AdapterInfo> list = rw::GetAdapterList();
    const QRegularExpression mac(QStringLiteral("^([0-9A-F]{2}-)*[0-9A-F]{2}$"));
    for (int i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].number, i + 1);
        EXPECT_TRUE(mac.match(list[i].mac).hasMatch()) << list[i].mac.toStdString();
        EXPECT_NE(list[i].ip, QStringLiteral("127.0.0.1"));
        EXPECT_FALSE(list[i].ip.isEmpty());
    }
    EXPECT_EQ(rw::FirstAdapterAddress(), list.isEmpty() ? QString() : list.first().ip);
    EXPECT_EQ(rw::AdapterIpOfMac(QString()), rw::FirstAdapterAddress());
    EXPECT_TRUE(rw::AdapterIpOfMac(QStringLiteral("no such mac")).isEmpty());
    EXPECT_TRUE(rw::AdapterMacOfIp(QStringLiteral("no such address")).isEmpty());
    if (!list.isEmpty()) {
        EXPECT_EQ(rw::AdapterIpOfMac(list.last().mac.toLower().replace('-', ':')).isEmpty(), false);
        EXPECT_FALSE(rw::AdapterMacOfIp(list.first().ip).isEmpty());
    }
    // Found together or not at all.
    EXPECT_EQ(rw::GetLocalAddress().isEmpty(), rw::GetLocalNetmask().isEmpty());
}
