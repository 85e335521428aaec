/*
 * Reads, writes and generates test device announcements. parse splits UTF-8 text into
 * tab-separated lines of 41 fields and maps each device line to a DeviceAnnouncement, and read
 * guards parse with an open and a size check. format writes the registry's listed devices in the
 * same column order, under a '#' header that parse skips, and write stores that text through
 * QSaveFile. GenerateTestDevices builds rings and couplings for a test search, sized by
 * TestDeviceCount.
 */
#include "devices/test_device_file.h"

#include "devices/registry.h"
#include "devices/device_info.h"
#include "topology/diagram/diagram_document.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSaveFile>

namespace rw {

namespace {

// read refuses larger files before loading anything; the result then has ok false and this error
// text.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

quint32 addressNumber(const QString &ip)
{
    QHostAddress a;
    if (!a.setAddress(ip.trimmed()) || a.protocol() != QAbstractSocket::IPv4Protocol)
        return 0;
    return a.toIPv4Address();
}

bool isDeviceKey(const QString &key)
{
    // Lower-case keys pass too; parse uppercases them after this check.
    static const QRegularExpression re(QStringLiteral("^MAC[0-9A-F]{12}$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(key).hasMatch();
}

QString clean(const QString &field)
{
    // A field never carries a line break or a separator of its own.
    QString s = field;
    // Turning these into spaces keeps each written value in its own column and line, so parse
    // reads format's output back at the same field positions.
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return s;
}

} // namespace

TestDeviceFile::Loaded TestDeviceFile::parse(const QByteArray &text)
{
    Loaded out;
    out.ok = true;
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    int n = 0;
    for (QString line : lines) {
        // The limit counts every line, blank and comment lines included; lines past it are dropped
        // without being counted as skipped.
        if (++n > kMaxLines)
            break;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Only an unindented '#' marks a comment: " #x" fails the key check below and counts as
        // skipped, while blank lines never count.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QStringList f = line.split(QLatin1Char('\t'));
        if (!isDeviceKey(f.value(0).trimmed())) {
            ++out.skipped;
            continue;
        }
        // Padding lets a short line index all 41 columns; fields past the 41st are ignored.
        while (f.size() < kFields)
            f << QString();
        DeviceAnnouncement r;
        // Only the key is trimmed and uppercased; the other fields keep their text as read.
        r.key = f[0].trimmed().toUpper();
        r.name = f[1];
        r.ip = f[2];
        r.dType = f[3];
        r.mask = f[4];
        r.gateway = f[5];
        r.location = f[6];
        r.ringNum = f[7];
        for (int s = 0; s < kSlots; ++s) {
            // Slot s (0-based) starts at column 8 + 8s: slot 0 takes columns 8 to 15 and slot 3
            // columns 32 to 39, which leaves column 40 for the tab.
            const int b = 8 + 8 * s;
            // File order: Rid, RTp, first port, its far end, first neighbour,
            // second port, its far end, second neighbour.
            r.rings[std::size_t(s)] = {f[b], f[b + 1], f[b + 2], f[b + 3], f[b + 4], f[b + 5], f[b + 6], f[b + 7]};
        }
        for (std::size_t s = kSlots; s < r.rings.size(); ++s)
            r.rings[s].firstNeighbour = r.rings[s].secondNeighbour = kNoDeviceKey;
        r.tab = f[8 + 8 * kSlots];
        r.addressNumber = addressNumber(r.ip);
        out.devices.push_back(r);
    }
    return out;
}

TestDeviceFile::Loaded TestDeviceFile::read(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Loaded out;
        out.error = file.errorString();
        return out;
    }
    if (file.size() > kMaxFileSize) {
        Loaded out;
        out.error = QStringLiteral("file too large");
        return out;
    }
    return parse(file.readAll());
}

QByteArray TestDeviceFile::format(const DeviceRegistry &registry)
{
    using namespace device_info;
    // The first cell "# key" makes the header a comment line for parse; its 41 names match the 41
    // columns of each row.
    QStringList header{QStringLiteral("# key"), QStringLiteral("name"), kIp,      kType,
                       kMask,                   kGateway,               kLocation, kRingNum};
    for (int s = 1; s <= kSlots; ++s) {
        header << ridKey(s) << rtpKey(s);
        for (int which = 0; which < 2; ++which) {
            const PortKeys k = portKeys(slotPortLetter(s, which));
            header << k.port << k.hisPort << k.device;
        }
    }
    header << kTab;
    QString out = header.join(QLatin1Char('\t')) + QLatin1Char('\n');

    // Tree order holds listed devices only, so lost devices are not written.
    for (const int row : registry.treeOrder()) {
        const Device &device = registry.at(row);
        const auto get = [&device](const QString &name) { return DeviceAttribute(device, name); };
        QStringList f{device.key,   device.name,   get(kIp),       get(kType),
                      get(kMask),   get(kGateway), get(kLocation), get(kRingNum)};
        for (int s = 1; s <= kSlots; ++s) {
            f << get(ridKey(s)) << get(rtpKey(s));
            for (int which = 0; which < 2; ++which) {
                const PortKeys k = portKeys(slotPortLetter(s, which));
                f << get(k.port) << get(k.hisPort) << get(k.device);
            }
        }
        f << get(kTab);
        for (QString &v : f)
            v = clean(v);
        out += f.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return out.toUtf8();
}

bool TestDeviceFile::write(const DeviceRegistry &registry, const QString &fileName, QString *error)
{
    const QByteArray bytes = format(registry);
    QSaveFile file(fileName);
    // QSaveFile replaces the target only when commit succeeds, so a failed open, a short write or
    // a failed commit leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

int TestDeviceCount(const QString &memoFirstLine)
{
    bool ok = false;
    const int n = memoFirstLine.trimmed().toInt(&ok);
    // Examples: " 120 " gives 120, "9000" gives 5000, "-3" gives 0, and "abc" or blank gives 36.
    if (!ok || memoFirstLine.trimmed().isEmpty())
        return 36;
    return std::clamp(n, 0, 5000);
}

std::vector<DeviceAnnouncement> GenerateTestDevices(int count)
{
    constexpr int kRing = 6;
    std::vector<DeviceAnnouncement> out;
    // Keys are MAC0E plus n as ten hex digits, e.g. n = 255 gives MAC0E00000000FF: twelve hex
    // digits in all, so parse accepts them.
    auto key = [](int n) { return QStringLiteral("MAC0E%1").arg(n, 10, 16, QLatin1Char('0')).toUpper(); };
    std::vector<int> used;
    for (int n = 0; n < count; ++n) {
        DeviceAnnouncement r;
        r.key = key(n);
        r.name = QStringLiteral("TEST-%1").arg(n + 1);
        r.ip = QStringLiteral("192.168.%1.%2").arg(200 + n / 250).arg(n % 250 + 1);
        r.addressNumber = addressNumber(r.ip);
        r.dType = QStringLiteral("11");
        r.mask = QStringLiteral("255.255.0.0");
        r.gateway = QStringLiteral("192.168.200.254");
        r.location = QString::number(n + 1);
        r.ringNum = QStringLiteral("0");
        r.tab = QStringLiteral("13");
        for (RingEntry &e : r.rings)
            e.firstNeighbour = e.secondNeighbour = kNoDeviceKey;
        out.push_back(r);
        used.push_back(0);
    }
    auto slot = [&](int dev, int rid, const char *type, int first, int firstSlot, int second,
                    int secondSlot) {
        // Each call takes the device's next free slot s (1-based), sets RingNum to s and gives the
        // slot ports 2s-1 and 2s. A negative neighbour index leaves that side at the no-device
        // key. Devices here get at most two slots.
        const int s = ++used[std::size_t(dev)];
        DeviceAnnouncement &r = out[std::size_t(dev)];
        r.ringNum = QString::number(s);
        RingEntry &e = r.rings[std::size_t(s - 1)];
        e.ringId = QString::number(rid);
        e.ringType = QString::fromLatin1(type);
        e.firstPort = QString::number(2 * s - 1);
        e.secondPort = QString::number(2 * s);
        if (first >= 0) {
            e.firstNeighbour = key(first);
            e.firstFarPort = QString::number(firstSlot);
        }
        if (second >= 0) {
            e.secondNeighbour = key(second);
            e.secondFarPort = QString::number(secondSlot);
        }
    };
    // Leftover devices (count % 6) stay single with RingNum 0; e.g. count 14 gives rings of
    // devices 0–5 and 6–11, with 12 and 13 single.
    const int rings = count / kRing;
    for (int r = 0; r < rings; ++r) {
        const int base = r * kRing;
        for (int i = 0; i < kRing; ++i) {
            // Device i's first port reaches the next device's port 2 and its second port the
            // previous device's port 1, which closes each ring.
            const int next = base + (i + 1) % kRing;
            const int prev = base + (i + kRing - 1) % kRing;
            // Ring ports are slot 1 everywhere: far ends are ports 2 and 1.
            slot(base + i, r + 1, "0", next, 2, prev, 1);
        }
    }
    // Rings are coupled in pairs (0 with 1, 2 with 3), and an odd last ring stays uncoupled.
    // Positions 1 and 2 link through slot 2, whose first port is 3; count 14 links 1–7 and 2–8
    // with ring id 1000.
    for (int r = 0; r + 1 < rings; r += 2) {
        for (int i : {1, 2}) {
            const int a = r * kRing + i;
            const int b = (r + 1) * kRing + i;
            slot(a, 1000 + r, "1", b, 3, -1, 0);
            slot(b, 1000 + r, "1", a, 3, -1, 0);
        }
    }
    return out;
}

} // namespace rw
