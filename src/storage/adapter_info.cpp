/*
 * Enumerates this PC's network interfaces through QNetworkInterface and answers questions about
 * them: the adapter list, the address for a stored MAC and the MAC for an address, and the local
 * address and netmask. Every function queries the system afresh and caches nothing. GetAdapterList
 * feeds the MAC and address lookups, while GetLocalAddress and GetLocalNetmask walk the interfaces
 * on their own through LastLocalEntry, so they can name an interface the adapter list leaves out,
 * such as one without a hardware address. LoadAdapter and SaveAdapter tie Settings to this by MAC,
 * and on Windows SetBrowserEmulation writes one registry value.
 */
#include "storage/adapter_info.h"

#include "storage/settings.h"

#include <QNetworkInterface>
#ifdef Q_OS_WIN
#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QSysInfo>
#endif

namespace rw {

namespace {

// Upper case with '-' separators, so "aa:bb:cc:dd:ee:ff" and "AA-BB-CC-DD-EE-FF" compare equal.
QString NormalizedMac(const QString &mac)
{
    QString out = mac.toUpper();
    out.replace(u':', u'-');
    return out;
}

struct LocalEntry
{
    QString address;
    QString netmask;
};

// Each qualifying address overwrites both fields together, so the address and netmask returned
// always come from the same entry.
LocalEntry LastLocalEntry()
{
    LocalEntry result;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        if (iface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback())
                continue;
            result.address = ip.toString();
            result.netmask = entry.netmask().toString();
        }
    }
    return result;
}

} // namespace

QList<AdapterInfo> GetAdapterList()
{
    QList<AdapterInfo> list;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        // An interface with no hardware address is left out, since it could never be found again
        // by MAC.
        if (iface.flags().testFlag(QNetworkInterface::IsLoopBack) || iface.hardwareAddress().isEmpty())
            continue;
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback())
                continue;
            AdapterInfo info;
            // Counts from 1 in list order: the third adapter added gets 3.
            info.number = int(list.size()) + 1;
            info.name = iface.name();
            info.description = iface.humanReadableName();
            info.mac = NormalizedMac(iface.hardwareAddress());
            info.ip = ip.toString();
            info.netmask = entry.netmask().toString();
            list.append(info);
            break; // listed once, with its first IPv4 address
        }
    }
    return list;
}

QString FirstAdapterAddress()
{
    const QList<AdapterInfo> list = GetAdapterList();
    return list.isEmpty() ? QString() : list.first().ip;
}

QString AdapterIpOfMac(const QString &mac)
{
    const QList<AdapterInfo> list = GetAdapterList();
    // An empty stored MAC means no choice was saved, so the first adapter is taken.
    if (mac.isEmpty())
        return list.isEmpty() ? QString() : list.first().ip;
    const QString wanted = NormalizedMac(mac);
    QString found;
    // No break: when two adapters share a MAC, the later one's address wins.
    for (const AdapterInfo &a : list) {
        if (a.mac == wanted)
            found = a.ip;
    }
    return found;
}

QString AdapterMacOfIp(const QString &ip)
{
    QString found;
    for (const AdapterInfo &a : GetAdapterList()) {
        if (a.ip == ip)
            found = a.mac;
    }
    return found;
}

QString GetLocalAddress()
{
    return LastLocalEntry().address;
}

QString GetLocalNetmask()
{
    return LastLocalEntry().netmask;
}

QString NetmaskOfAddress(const QString &ip)
{
    const QHostAddress wanted(ip);
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip() == wanted)
                return entry.netmask().toString();
        }
    }
    return {};
}

QString LoadAdapter(const Settings &settings)
{
    // The saved MAC is mapped to whatever IPv4 address that adapter holds now.
    return AdapterIpOfMac(settings.ReadAdapterMac());
}

void SaveAdapter(Settings &settings, const QString &adapterIp)
{
    // An adapterIp that no adapter holds saves an empty MAC, which LoadAdapter later turns into
    // the first adapter's address.
    settings.WriteAdapterMac(AdapterMacOfIp(adapterIp));
}

void SetBrowserEmulation()
{
#ifdef Q_OS_WIN
    // Internet Explorer 9 or later: the value named after the executable,
    // 8888, unless one is there already.
    const QSettings ie(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer"),
                       QSettings::NativeFormat);
    const QString version = ie.value(QStringLiteral("Version")).toString();
    // Only the first character of Version is read; an empty or non-digit one, or a digit up to 8,
    // leaves the registry untouched.
    if (version.isEmpty() || !version.at(0).isDigit() || version.at(0).digitValue() <= 8)
        return;
    // True for a 32-bit build running on a 64-bit CPU; the key is then written under Wow6432Node.
    const bool wow64 = QSysInfo::buildCpuArchitecture() == QLatin1String("i386") &&
                       (QSysInfo::currentCpuArchitecture() == QLatin1String("x86_64") ||
                        QSysInfo::currentCpuArchitecture() == QLatin1String("ia64"));
    const QString key = wow64 ? QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Internet "
                                               "Explorer\\MAIN\\FeatureControl\\FEATURE_BROWSER_EMULATION")
                              : QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet "
                                               "Explorer\\MAIN\\FeatureControl\\FEATURE_BROWSER_EMULATION");
    QSettings emulation(key, QSettings::NativeFormat);
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // An existing value is kept, whatever it holds.
    if (!emulation.contains(exe))
        emulation.setValue(exe, 8888);
#endif
}

QString LocalAddressFor(const QString &bindAddress)
{
    // A given bind address is returned as it is, without checking that an interface holds it.
    return bindAddress.isEmpty() ? GetLocalAddress() : bindAddress;
}

QString LocalNetmaskFor(const QString &bindAddress)
{
    return bindAddress.isEmpty() ? GetLocalNetmask() : NetmaskOfAddress(bindAddress);
}

} // namespace rw
