// Feeds arbitrary bytes to the small text readers of addresses and MACs:
// the codec's parsers (HexToByte, DottedToBytes, AddressNumber, MacDigits,
// KeyFromMacText, MacTextFromKey, ChooseTarget), the address rules
// (IsValidHostAddress, InetAddr, CheckGatewayAndMask, InSameSubnet), the
// manual device list's check (CheckManualAddress), its "*.IP" files
// (ReadIpFile, IpFileContents, IpFileName) and its sys/IpList.dt
// (LoadManualList, SaveManualList).
//
// The bytes are read as UTF-8 text whose first lines are the fields given
// to the parsers, as raw numbers (address octets, MAC bytes) for the round
// trips, and as the contents of a "*.IP" file and of sys/IpList.dt.
//
// Checks besides the sanitizers':
//  - round trips: bytes -> hexadecimal text -> bytes, MAC bytes -> tree and
//    grid texts -> device key, octets -> dotted text -> octets and numbers;
//  - what a parser accepts it reads the same once more when written in its
//    canonical form; only the first two characters count for HexToByte; a
//    dotted address is read alike by DottedToBytes and AddressNumber;
//  - the address rules agree with each other: a gateway judged is the one
//    IsValidHostAddress accepted, the broadcast check looks at the number
//    that would be sent, InSameSubnet is symmetric and agrees with the
//    unicast-or-broadcast choice;
//  - the manual list's check gives one of its messages, and a repeat is a
//    repeat however the list's copy is padded;
//  - "*.IP" files and sys/IpList.dt: what is read, written and read again
//    is the same list (up to what GBK cannot carry); blanks around a line do
//    not matter.

#include "fuzz_common.h"

#include "common/errors.h"
#include "common/gbk.h"
#include "config/address_rules.h"
#include "config/manual_list.h"
#include "protocol/codec.h"
#include "storage/profile_file.h"

#include <QByteArray>
#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

using namespace rw;

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "fuzz_text_parsers: %s\n", what);
    std::abort();
}

quint8 ByteAt(const QByteArray &b, qsizetype i)
{
    return i < b.size() ? quint8(b[i]) : 0;
}

QString Dotted(quint8 a, quint8 b, quint8 c, quint8 d)
{
    return QStringLiteral("%1.%2.%3.%4").arg(a).arg(b).arg(c).arg(d);
}

QString Dotted(quint32 n)
{
    return Dotted(quint8(n >> 24), quint8(n >> 16), quint8(n >> 8), quint8(n));
}

std::optional<QByteArray> TryDotted(const QString &text)
{
    try {
        return DottedToBytes(text);
    } catch (const ConvertError &) {
        return std::nullopt;
    }
}

std::optional<quint32> TryNumber(const QString &text)
{
    try {
        return AddressNumber(text);
    } catch (const ConvertError &) {
        return std::nullopt;
    }
}

quint32 BigEndian(const QByteArray &b)
{
    return (quint32(ByteAt(b, 0)) << 24) | (quint32(ByteAt(b, 1)) << 16) | (quint32(ByteAt(b, 2)) << 8) |
           quint32(ByteAt(b, 3));
}

void CheckHex(const QByteArray &raw, const QStringList &fields)
{
    const QString hex = BytesToHex(raw);
    if (hex.size() != 2 * raw.size())
        Fail("BytesToHex length");
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QString pair = hex.mid(2 * i, 2);
        if (pair != ByteToHex(quint8(raw[i])) || HexToByte(pair) != quint8(raw[i]))
            Fail("bytes -> hexadecimal text -> bytes");
    }
    for (const QString &f : fields) {
        if (f.isEmpty()) {
            try {
                HexToByte(f);
                Fail("HexToByte read an empty text");
            } catch (const ConvertError &) {
            }
            continue;
        }
        const quint8 b = HexToByte(f);
        if (HexToByte(f.left(2)) != b || HexToByte(rwfuzz::SwapAsciiCase(f.left(2))) != b)
            Fail("HexToByte looks past two characters or minds the case");
        if (f.size() == 1 && HexToByte(f + u'0') != b)
            Fail("HexToByte: a missing second digit is not 0");
    }
}

void CheckDotted(const QByteArray &raw, const QStringList &fields)
{
    const quint8 o[4] = {ByteAt(raw, 0), ByteAt(raw, 1), ByteAt(raw, 2), ByteAt(raw, 3)};
    const QString text = Dotted(o[0], o[1], o[2], o[3]);
    const std::optional<QByteArray> bytes = TryDotted(text);
    if (!bytes || *bytes != QByteArray(reinterpret_cast<const char *>(o), 4))
        Fail("octets -> dotted text -> octets");
    if (TryNumber(text) != BigEndian(*bytes) || InetAddr(text) != BigEndian(*bytes))
        Fail("octets -> dotted text -> number");

    for (const QString &f : fields) {
        const std::optional<QByteArray> b = TryDotted(f);
        const std::optional<quint32> n = TryNumber(f);
        if (b.has_value() != n.has_value())
            Fail("DottedToBytes and AddressNumber disagree on what they read");
        if (!b)
            continue;
        if (b->size() != 4 || *n != BigEndian(*b) || f.count(u'.') > 3)
            Fail("a dotted address read wrong");
        for (QChar c : f)
            if (c != u'.' && c != u'+' && c != u'-' && (c < u'0' || c > u'9'))
                Fail("DottedToBytes read a text with other characters");
        if (TryDotted(Dotted(*n)) != b)
            Fail("an address read does not read the same in its canonical form");
    }
}

void CheckMac(const QByteArray &raw, const QStringList &fields)
{
    const QByteArray mac = raw.left(6);
    const QString key = DeviceKeyFromMac(mac);
    if (key.size() != 15 || !key.startsWith(QLatin1String("MAC")))
        Fail("device key form");
    if (KeyFromMacText(TreeMacFromMac(mac)) != key || KeyFromMacText(MacTextFromKey(key)) != key)
        Fail("MAC bytes -> text -> device key");
    const QString digits = MacDigits(TreeMacFromMac(mac));
    for (int i = 0; i < 6; ++i)
        if (HexToByte(digits.mid(2 * i, 2)) != ByteAt(mac, i))
            Fail("MAC bytes -> text -> bytes");

    for (const QString &f : fields) {
        const QString d = MacDigits(f);
        if (KeyFromMacText(f) != QStringLiteral("MAC") + d)
            Fail("MacDigits");
        // The grid's text of a key is read back to the same key.
        const QString k = QStringLiteral("MAC") + f.left(12).toUpper();
        if (k.size() == 15 && !f.left(12).contains(QLatin1String("MAC")) && KeyFromMacText(MacTextFromKey(k)) != k)
            Fail("key -> grid text -> key");
    }
}

void CheckRules(const QByteArray &raw, const QStringList &fields)
{
    const QString gateway = fields.value(0), mask = fields.value(1);
    const GatewayCheck check = CheckGatewayAndMask(gateway, mask);
    const bool valid = IsValidHostAddress(gateway);
    switch (check) {
    case GatewayCheck::ok:
    case GatewayCheck::gatewayIsBroadcast:
    case GatewayCheck::maskInvalid:
        if (!valid)
            Fail("a gateway judged that IsValidHostAddress refuses");
        break;
    case GatewayCheck::gatewayInvalid:
        if (valid)
            Fail("a valid host address refused as gateway");
        break;
    default:
        Fail("CheckGatewayAndMask outcome");
    }
    for (const QString &f : fields) {
        if (!IsValidHostAddress(f))
            continue;
        // What the dialogs send for an accepted address is DottedToBytes.
        const std::optional<QByteArray> b = TryDotted(f);
        if (!b)
            Fail("IsValidHostAddress accepts an address that cannot be sent");
        const quint8 first = ByteAt(*b, 0), last = ByteAt(*b, 3);
        if (first == 0 || first == 127 || first >= 224 || last == 255)
            Fail("IsValidHostAddress accepts a reserved address");
    }
    if (check == GatewayCheck::ok || check == GatewayCheck::gatewayIsBroadcast) {
        const quint32 m = InetAddr(mask);
        if (m == 0 || m == 0xFFFFFFFFu || (~m & (~m + 1)) != 0)
            Fail("a gateway judged under a malformed mask");
        const std::optional<quint32> g = TryNumber(gateway);
        const quint32 host = ~m;
        if (g && ((*g & host) == host) != (check == GatewayCheck::gatewayIsBroadcast))
            Fail("the broadcast check looks at another address than the one sent");
    }

    Octets a{}, m{}, g{};
    for (int i = 0; i < 4; ++i) {
        a[std::size_t(i)] = ByteAt(raw, i);
        m[std::size_t(i)] = ByteAt(raw, 4 + i);
        g[std::size_t(i)] = ByteAt(raw, 8 + i);
    }
    const bool same = InSameSubnet(a, m, g);
    if (same != InSameSubnet(g, m, a))
        Fail("InSameSubnet is not symmetric");
    if (!InSameSubnet(a, Octets{0, 0, 0, 0}, g) || InSameSubnet(a, Octets{255, 255, 255, 255}, g) != (a == g))
        Fail("InSameSubnet under the empty or full mask");
    const QString device = Dotted(quint8(g[0]), quint8(g[1]), quint8(g[2]), quint8(g[3]));
    const QString target =
        ChooseTarget(device, Dotted(quint8(a[0]), quint8(a[1]), quint8(a[2]), quint8(a[3])),
                     Dotted(quint8(m[0]), quint8(m[1]), quint8(m[2]), quint8(m[3])));
    if (target != (same ? device : QStringLiteral("255.255.255.255")))
        Fail("ChooseTarget and InSameSubnet disagree");
}

void CheckManual(const QStringList &fields)
{
    static const QSet<QString> kOutcomes{QString(), QStringLiteral("N_InvalidIPaddrReEnt"),
                                         QStringLiteral("N_InvalidIPNot127"), QStringLiteral("N_InvalidIPBg223"),
                                         QStringLiteral("N_IPRepeat")};
    const QString text = fields.value(0);
    const QStringList existing = fields.mid(1);
    const QString why = CheckManualAddress(text, existing);
    if (!kOutcomes.contains(why))
        Fail("CheckManualAddress outcome");
    const QString alone = CheckManualAddress(text, {});
    if (alone == QLatin1String("N_IPRepeat"))
        Fail("a repeat in an empty list");
    // The callers trim what they check (the typed text, the lines of a
    // "*.IP" file); the list's copies may carry blanks.
    if (alone.isEmpty() && text == text.trimmed()) {
        if (CheckManualAddress(text, {QStringLiteral("  ") + text + QStringLiteral(" \t")}) != QLatin1String("N_IPRepeat"))
            Fail("a padded copy in the list is no repeat");
        if (!TryDotted(text))
            Fail("an accepted manual address cannot be sent");
    }
}

QString g_dir;

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        Fail("cannot write a test file");
}

QStringList ReadIp(const QByteArray &bytes)
{
    const QString path = g_dir + QStringLiteral("/list.IP");
    WriteFile(path, bytes);
    try {
        return ReadIpFile(path);
    } catch (const Error &) {
        Fail("ReadIpFile cannot read a file that is there");
    }
}

void CheckIpFiles(const QByteArray &bytes, const QStringList &fields)
{
    const QStringList lines = ReadIp(bytes);
    for (const QString &l : lines)
        if (l != l.trimmed() || l.contains(u'\n'))
            Fail("a line read from a *.IP file is not trimmed");
    // A first line that starts with U+FEFF writes a file that starts with a
    // byte order mark, which the reader takes for one.
    QStringList expected = lines;
    if (!expected.isEmpty() && expected.front().startsWith(QChar(0xFEFF)))
        expected.front() = expected.front().mid(1).trimmed();
    if (ReadIp(IpFileContents(lines)) != expected)
        Fail("a *.IP file read, written and read again differs");
    QByteArray padded;
    for (const QString &l : lines)
        padded += " \t" + l.toLocal8Bit() + "   \r\n";
    if (ReadIp(padded) != lines)
        Fail("blanks around the lines of a *.IP file matter");
    for (const QString &f : fields)
        if (IpFileName(IpFileName(f)) != IpFileName(f) || !IpFileName(f).endsWith(QLatin1String(".IP")))
            Fail("IpFileName");

    // sys/IpList.dt: loaded, saved into an empty file and into itself, loaded again.
    const QString list = g_dir + QStringLiteral("/IpList.dt");
    const QString copy = g_dir + QStringLiteral("/IpListCopy.dt");
    WriteFile(list, bytes);
    QFile::remove(copy);
    try {
        const QStringList loaded = LoadManualList(list);
        for (const QString &a : loaded)
            if (a != a.trimmed())
                Fail("an address of the manual list is not trimmed");
        // A new file is GBK: what it cannot carry is saved as '?' (a file
        // with a UTF-8 byte order mark stays UTF-8); a line break or NUL
        // inside a value is saved as a blank.
        const auto saved = [&](bool utf8) {
            QStringList out;
            for (const QString &a : loaded) {
                QString e = utf8 ? QString::fromUtf8(a.toUtf8()) : fromGbk(toGbk(a));
                for (QChar &c : e)
                    if (c == u'\r' || c == u'\n' || c.isNull())
                        c = u' ';
                out << e.trimmed();
            }
            return out;
        };
        QStringList expected = saved(false);
        SaveManualList(copy, loaded);
        if (LoadManualList(copy) != expected)
            Fail("the manual list saved into an empty file loads differently");
        // Saved over its own file: the keys counted are deleted first, so
        // when they are IP1..IPn the list loads the same. (Other keys in the
        // section are counted too and stay: a list of the old format.)
        QStringList numbered;
        for (int i = 1; i <= loaded.size(); ++i)
            numbered << QStringLiteral("IP%1").arg(i);
        if (ProfileFile(list).sectionKeys(QStringLiteral("IpList")) == numbered) {
            SaveManualList(list, loaded);
            expected = saved(bytes.startsWith("\xEF\xBB\xBF"));
            if (LoadManualList(list) != expected)
                Fail("the manual list saved over its file loads differently");
        }
    } catch (const FileWriteError &) {
        Fail("the manual list cannot be saved");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!rwfuzz::ScratchDir().isValid())
        Fail("no scratch folder");
    g_dir = rwfuzz::ScratchDir().path();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList fields = QString::fromUtf8(raw).split(u'\n').mid(0, 4);
    CheckHex(raw, fields);
    CheckDotted(raw, fields);
    CheckMac(raw, fields);
    CheckRules(raw, fields);
    CheckManual(fields);
    CheckIpFiles(raw, fields);
    return 0;
}
