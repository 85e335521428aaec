#pragma once

// The rules every configuration dialog applies to the addresses an operator
// types, as plain functions on dotted-decimal text (no window, no message):
// which message a caller shows for which outcome is the caller's.

#include <QString>
#include <array>

namespace rw {

// A usable unicast host address: exactly four decimal numbers of 0..255
// (digits only: no blanks or signs), the first 1..223 but not 127, the last
// at most 254. 192.168.1.0 passes;
// 192.168.1.255, 127.0.0.1, 0.1.2.3 and 224.0.0.1 do not.
bool IsValidHostAddress(const QString &text);

// Exactly four decimal numbers of 0..255 joined by dots, digits only: what
// a mask or gateway typed into a batch must be. "255.255.256.0" and "10.0.0"
// are not.
bool IsDottedQuad(const QString &text);

// The outcome of CheckGatewayAndMask; callers switch on the numbers.
enum class GatewayCheck : int {
    ok = 0,
    gatewayIsBroadcast = 1, // the gateway's host part is all ones
    gatewayInvalid = 2,     // the gateway fails IsValidHostAddress
    maskInvalid = 4,        // 0.0.0.0, all ones, unparseable, or ones not contiguous
};

// Is the gateway a usable host under a well-formed mask. The mask is read
// like the system's inet_addr: text it cannot parse counts as all ones. The
// gateway is read in decimal, as IsValidHostAddress and the frame read it:
// "10.0.0.077" is 10.0.0.77.
GatewayCheck CheckGatewayAndMask(const QString &gateway, const QString &mask);

// Do address and gateway lie in one network under the mask, octet by octet.
using Octets = std::array<int, 4>;
bool InSameSubnet(const Octets &address, const Octets &mask, const Octets &gateway);

// The address as inet_addr reads it: a 32-bit value, first octet most
// significant; all ones for text it cannot parse. Parts may be decimal,
// octal (leading 0) or hexadecimal (0x), and fewer than four fill the last
// one, as inet_addr allows.
quint32 InetAddr(const QString &text);

} // namespace rw
