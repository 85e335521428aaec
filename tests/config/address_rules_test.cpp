#include "config/address_rules.h"

#include <gtest/gtest.h>

using namespace rw;

TEST(AddressRules, HostAddresses)
{
    const std::pair<const char *, bool> cases[] = {
        {"10.0.0.1", true},     {"192.168.1.0", true},  {"223.1.1.254", true}, {"223.1.1.255", false},
        {"1.2.3", false},       {"1.2.3.4.5", false},   {"127.1.1.1", false},  {"0.0.0.0", false},
        {"0.1.2.3", false},     {"224.0.0.1", false},   {"192.168.1.255", false}, {"a.b.c.d", false},
        {"10.0.256.1", false},  {"10..0.1", false},     {".10.0.1", false},    {"10.0.0.", false},
        {"-1.2.3.4", false},    {"10.0.-1.4", false},   {"", false},
        // Digits only, as the frame builders read the numbers.
        {" 10.0.0.1", false},   {"10.0.0.1 ", false},   {"10. 0.0.1", false},  {"+10.0.0.1", false},
        {"010.0.0.077", true},
    };
    for (const auto &[text, valid] : cases)
        EXPECT_EQ(IsValidHostAddress(QString::fromLatin1(text)), valid) << text;
    // QString::toInt stops at a NUL character; the rule does not.
    EXPECT_FALSE(IsValidHostAddress(QStringLiteral("10") + QChar(0) + QStringLiteral("junk.0.0.1")));
}

TEST(AddressRules, GatewayAndMask)
{
    const struct
    {
        const char *gateway, *mask;
        GatewayCheck expected;
    } cases[] = {
        {"192.168.1.1", "255.255.255.0", GatewayCheck::ok},
        {"192.168.1.0", "255.255.255.0", GatewayCheck::ok}, // a host part of zeros passes
        {"192.168.1.255", "255.255.255.0", GatewayCheck::gatewayInvalid},
        // The host rule comes first: a last octet of 255 never reaches the broadcast test.
        {"10.0.255.255", "255.255.0.0", GatewayCheck::gatewayInvalid},
        {"10.0.1.255", "255.255.254.0", GatewayCheck::gatewayInvalid},
        {"10.0.3.127", "255.255.255.128", GatewayCheck::gatewayIsBroadcast},
        {"10.0.0.1", "255.255.255.255", GatewayCheck::maskInvalid},
        {"10.0.0.1", "0.0.0.0", GatewayCheck::maskInvalid},
        {"10.0.0.1", "255.0.255.0", GatewayCheck::maskInvalid},
        {"10.0.0.1", "mask", GatewayCheck::maskInvalid},
        {"10.0.0.1", "255.255.255.128", GatewayCheck::ok},
        {"10.0.0.127", "255.255.255.128", GatewayCheck::gatewayIsBroadcast},
        // A number with a leading zero is decimal, as the frame sends it, not
        // inet_addr's octal: 10.0.0.77 is a host under /26, 10.0.0.127 is not.
        {"10.0.0.077", "255.255.255.192", GatewayCheck::ok},
        {"10.0.0.0127", "255.255.255.192", GatewayCheck::gatewayIsBroadcast},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CheckGatewayAndMask(QString::fromLatin1(c.gateway), QString::fromLatin1(c.mask)), c.expected)
            << c.gateway << " " << c.mask;
    EXPECT_EQ(int(GatewayCheck::maskInvalid), 4);
}

TEST(AddressRules, SameSubnetAndTheSystemParser)
{
    EXPECT_FALSE(InSameSubnet({192, 168, 1, 10}, {255, 255, 255, 0}, {192, 168, 2, 1}));
    EXPECT_TRUE(InSameSubnet({192, 168, 1, 10}, {255, 255, 255, 0}, {192, 168, 1, 1}));
    EXPECT_FALSE(InSameSubnet({192, 168, 1, 10}, {255, 255, 255, 0}, {0, 0, 0, 0})); // no gateway
    EXPECT_TRUE(InSameSubnet({0, 0, 0, 10}, {255, 255, 255, 0}, {0, 0, 0, 0}));

    EXPECT_EQ(InetAddr("255.255.255.0"), 0xFFFFFF00u);
    EXPECT_EQ(InetAddr("1.2.3.4"), 0x01020304u);
    EXPECT_EQ(InetAddr("0x0A.010.1"), 0x0A080001u);
    EXPECT_EQ(InetAddr("256.1.1.1"), 0xFFFFFFFFu);
    EXPECT_EQ(InetAddr(""), 0xFFFFFFFFu);
    EXPECT_EQ(InetAddr("1.2.3.4.5"), 0xFFFFFFFFu);
}
