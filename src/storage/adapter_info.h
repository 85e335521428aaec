#pragma once

// The network adapters of this PC and the local address and netmask
// (LGetAdapterInfo). Enumeration only: nothing here sends or binds.

#include <QList>
#include <QString>

namespace rw {

class Settings;

// One adapter: a non-loopback interface with an IPv4 address and a hardware
// address.
struct AdapterInfo
{
    int number = 0;      // position in the list, counted from 1
    QString name;        // system name ("eth0")
    QString description; // human-readable name
    QString mac;         // "00-11-22-33-44-55", upper case
    QString ip;          // first IPv4 address of the adapter
    QString netmask;     // netmask of that address
};

// Built fresh on every call, in the order the system lists the interfaces.
// An adapter with several IPv4 addresses appears once, with its first.
QList<AdapterInfo> GetAdapterList();

// The IPv4 address of the first adapter; empty when there is none.
QString FirstAdapterAddress();

// The IPv4 address of the adapter whose MAC text equals mac (letter case and
// ':' or '-' separators ignored; the last match when several match). An empty
// mac gives the first adapter's address. Empty when nothing matches: the
// endpoint then listens on every local address.
QString AdapterIpOfMac(const QString &mac);

// The MAC text of the adapter whose IPv4 address equals ip (the last match);
// empty when nothing matches. What the settings store for the chosen adapter.
QString AdapterMacOfIp(const QString &ip);

// The IPv4 address of one local interface: walking all interfaces in order,
// each non-loopback IPv4 address replaces the result, so the last one wins.
// Empty when there is none; the caller then broadcasts.
QString GetLocalAddress();

// The netmask belonging to the address GetLocalAddress() returns; empty when
// there is none.
QString GetLocalNetmask();

// The netmask of the local interface holding ip (loopback included); empty
// when no interface holds it.
QString NetmaskOfAddress(const QString &ip);

// The adapter the console binds to, kept by its MAC in [Sys] Mac: its IPv4
// address now (DHCP may have changed it), empty when it is gone (then the
// endpoint listens on every local address).
QString LoadAdapter(const Settings &settings);
// Keeps the adapter that holds adapterIp as the chosen one.
void SaveAdapter(Settings &settings, const QString &adapterIp);

// Makes the embedded browser render device pages in a modern mode. Windows
// only (a registry value for the executable); elsewhere the browser needs
// nothing, and nothing is written.
void SetBrowserEmulation();

// The local address and netmask that decide unicast or broadcast: those of
// the bound address when one is given (--bind), else GetLocalAddress() and
// GetLocalNetmask().
QString LocalAddressFor(const QString &bindAddress);
QString LocalNetmaskFor(const QString &bindAddress);

} // namespace rw
