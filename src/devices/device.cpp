/*
 * Converts between the Device record and the three forms a device arrives in: an announcement
 * record with its texts cut to the record's field widths, a raw announcement datagram read at
 * fixed offsets, and the old name/value attribute texts. A known attribute name becomes an index
 * through its position in DeviceInfoKeys(); slotField splits an index past the fixed fields into
 * slot, port and field. The record's present bitmask tracks which attributes exist, so a zero or
 * empty value can still be told apart from a missing one. Device keys are "MAC" plus twelve hex
 * digits, carried as a 48-bit number.
 */
#include "devices/device.h"

#include "common/errors.h"
#include "protocol/codec.h"
#include "protocol/datagram_view.h"
#include "protocol/replies.h"

#include <QHash>
#include <QStringList>

namespace rw {

namespace {

// Widths of the announcement record's fields: a longer text is cut to them.
constexpr int kTextField = 32;
constexpr int kNumberField = 6;
constexpr int kTabField = 30;
// How many characters of the address DeviceIpLine keeps after "IP:".
constexpr int kMaxIpLineChars = 35;

// Cuts to n characters, or to n-1 when the n-th is a high surrogate, so the result can be one
// shorter than the field.
QString cut(const QString &text, int n)
{
    if (text.size() <= n)
        return text;
    // Never keep half of a surrogate pair.
    return text.left(text.at(n - 1).isHighSurrogate() ? n - 1 : n);
}

// The text is trimmed and read as decimal; anything that is no whole number gives kNoNumber, which
// numberText turns back into an empty text. For example " 7 " gives 7 and "7a" gives kNoNumber.
qint32 number(const QString &text)
{
    return attributeInt(text, kNoNumber);
}

QString numberText(qint32 n)
{
    return n == kNoNumber ? QString() : QString::number(n);
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// Folds exactly twelve hex digits, most significant first, into a 48-bit value; "00000000001A"
// gives 26. Any other length, any non-hex character, or a lower-case digit when upperOnly is set
// gives none.
std::optional<quint64> twelveDigits(QStringView digits, bool upperOnly)
{
    if (digits.size() != 12)
        return std::nullopt;
    quint64 v = 0;
    for (const QChar c : digits) {
        const int d = hexDigit(c);
        if (d < 0 || (upperOnly && c.unicode() >= 'a'))
            return std::nullopt;
        v = (v << 4) | quint64(d);
    }
    return v;
}

// A byte as a hex attribute text ("D_Type", "tab"); an empty text leaves
// the attribute out.
bool hexAttribute(const QString &text, quint8 &out)
{
    // On an empty text out is left untouched and false is returned, so setAttribute returns before
    // marking the attribute present.
    if (text.isEmpty())
        return false;
    out = HexToByte(text);
    return true;
}

// Four bytes as a dotted address, without going through the arg() machinery.
QString dottedAt(const DatagramView &d, qsizetype offset)
{
    QChar buf[15];
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        if (i)
            buf[n++] = u'.';
        const int b = d.byte(offset + i);
        if (b >= 100)
            buf[n++] = QChar(u'0' + b / 100);
        if (b >= 10)
            buf[n++] = QChar(u'0' + b / 10 % 10);
        buf[n++] = QChar(u'0' + b % 10);
    }
    return QString(buf, n);
}

// Six bytes, the first most significant: 00 11 22 33 44 55 gives 0x001122334455.
quint64 u48At(const DatagramView &d, qsizetype offset)
{
    quint64 v = 0;
    for (int i = 0; i < 6; ++i)
        v = (v << 8) | d.byte(offset + i);
    return v;
}

// The attribute index of a known name, -1 for any other.
int attributeIndex(QStringView name)
{
    // Built once on the first call, so each index equals the name's position in DeviceInfoKeys()
    // and matches the attr constants.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        const QStringList &keys = DeviceInfoKeys();
        for (int i = 0; i < keys.size(); ++i)
            h.insert(keys.at(i), i);
        return h;
    }();
    return index.value(name.toString(), -1);
}

// Slot (1-based) and port (0, 1) of an attribute index inside the slots;
// what: 0 port, 1 far-end port, 2 neighbour; -1 for ring type, -2 ring id.
struct SlotField
{
    int slot;
    int which;
    int what;
};

// Only valid for indexes from slotBase(1) up to kTab - 1; callers handle the fixed attributes
// first. Index 16 gives inSlot 10, so slot 2 at pos 2, which is the first port's number; index 21
// gives slot 2 at pos 7, which is the second port's neighbour.
SlotField slotField(int index)
{
    const int inSlot = index - attr::slotBase(1);
    const int slot = inSlot / 8 + 1;
    const int pos = inSlot % 8;
    if (pos == 0)
        return {slot, 0, -1};
    if (pos == 1)
        return {slot, 0, -2};
    return {slot, (pos - 2) / 3, (pos - 2) % 3};
}

// Any index not caught by the switch is taken as a slot index. A neighbour of 0 prints as
// "MAC000000000000".
QString attributeText(const Device &d, int index)
{
    switch (index) {
    case attr::kType:
        return ByteToHex(d.typeCode);
    case attr::kIp:
        return d.ip;
    case attr::kMask:
        return d.mask;
    case attr::kGateway:
        return d.gateway;
    case attr::kLocation:
        return d.location;
    case attr::kRingNum:
        return numberText(d.ringNum);
    case attr::kTab:
        return ByteToHex(d.tab);
    case attr::kLost:
        return d.lost ? QStringLiteral("1") : QStringLiteral("0");
    default:
        break;
    }
    const SlotField f = slotField(index);
    const RingSlot &slot = d.ring(f.slot);
    if (f.what == -1)
        return numberText(slot.ringType);
    if (f.what == -2)
        return numberText(slot.ringId);
    const PortLink &link = slot.ports[std::size_t(f.which)];
    if (f.what == 0)
        return numberText(link.port);
    if (f.what == 1)
        return numberText(link.farPort);
    return KeyOfMac(link.neighbour);
}

void setAttribute(Device &d, int index, const QString &value)
{
    switch (index) {
    case attr::kType:
        // An empty type text leaves both the code and the present bit unchanged.
        if (!hexAttribute(value, d.typeCode))
            return;
        break;
    case attr::kIp:
        d.ip = value;
        try {
            d.addressNumber = AddressNumber(value);
        } catch (const Error &) {
            d.addressNumber.reset(); // no address to sort by
        }
        break;
    case attr::kMask:
        d.mask = value;
        break;
    case attr::kGateway:
        d.gateway = value;
        break;
    case attr::kLocation:
        d.location = value;
        break;
    case attr::kRingNum:
        d.ringNum = number(value);
        break;
    case attr::kTab:
        if (!hexAttribute(value, d.tab))
            return;
        break;
    case attr::kLost:
        d.lost = value == QLatin1String("1");
        break;
    default: {
        const SlotField f = slotField(index);
        RingSlot &slot = d.rings[std::size_t(f.slot - 1)];
        PortLink &link = slot.ports[std::size_t(f.which)];
        if (f.what == -1)
            slot.ringType = number(value);
        else if (f.what == -2)
            slot.ringId = number(value);
        else if (f.what == 0)
            link.port = number(value);
        else if (f.what == 1)
            link.farPort = number(value);
        else
            link.neighbour = NeighbourOfText(value);
    }
    }
    // The attribute is marked present even when its number text did not parse and kNoNumber was
    // stored.
    d.setHas(index);
}

// The mac field is only filled for the canonical form; any other key, for example one with a
// lower-case "mac", leaves macKey false and mac at 0.
void setKey(Device &d, const QString &key)
{
    d.key = key;
    const std::optional<quint64> mac = MacOfKey(key);
    d.macKey = mac.has_value();
    d.mac = mac.value_or(0);
}

} // namespace

// Gated by the present bit because a typeCode of 0 is both a real code and the default.
QString Device::typeText() const
{
    return has(attr::kType) ? ByteToHex(typeCode) : QString();
}

QString Device::tabText() const
{
    return has(attr::kTab) ? ByteToHex(tab) : QString();
}

// Only the low 48 bits are written, most significant nibble first: 26 gives "MAC00000000001A".
QString KeyOfMac(quint64 mac)
{
    static const char16_t digits[] = u"0123456789ABCDEF";
    QChar buf[15] = {u'M', u'A', u'C'};
    for (int i = 0; i < 12; ++i)
        buf[3 + i] = QChar(digits[(mac >> (4 * (11 - i))) & 0xF]);
    return QString(buf, 15);
}

std::optional<quint64> MacOfKey(QStringView key)
{
    if (key.size() != 15 || !key.startsWith(u"MAC"))
        return std::nullopt;
    return twelveDigits(key.mid(3), true);
}

// Blanks are trimmed and both the prefix and the digits may be in either case, so
// "mac00000000001a" gives 26. Text that does not parse also gives 0, the same as nobody.
quint64 NeighbourOfText(QStringView text)
{
    const QStringView t = text.trimmed();
    if (t.size() != 15 || !t.startsWith(u"MAC", Qt::CaseInsensitive))
        return 0;
    return twelveDigits(t.mid(3), false).value_or(0);
}

// Each text is cut to its announcement field width before it is parsed: port numbers and ring ids
// to 6, far-end ports and neighbours to 32, tab to 30. A too-long text therefore reads as the
// fixed-width record would hold it.
Device DeviceFromAnnouncement(const DeviceAnnouncement &a)
{
    Device d;
    setKey(d, cut(a.key, kTextField));
    d.name = cut(a.name, kTextField);
    d.ip = cut(a.ip, kTextField);
    d.mask = cut(a.mask, kTextField);
    d.gateway = cut(a.gateway, kTextField);
    d.location = cut(a.location, kTextField);
    d.addressNumber = a.addressNumber;
    // An empty type skips HexToByte and stores 0, and the present bit is cleared below.
    d.typeCode = a.dType.isEmpty() ? 0 : HexToByte(cut(a.dType, kTextField));
    d.tab = a.tab.isEmpty() ? 0 : HexToByte(cut(a.tab, kTabField));
    d.ringNum = number(cut(a.ringNum, kNumberField));
    for (int k = 0; k < kMaxRingSlots; ++k) {
        const RingEntry &e = a.rings[std::size_t(k)];
        RingSlot &s = d.rings[std::size_t(k)];
        s.ringId = number(cut(e.ringId, kNumberField));
        s.ringType = number(cut(e.ringType, kNumberField));
        s.ports[0] = {number(cut(e.firstPort, kNumberField)), number(cut(e.firstFarPort, kTextField)),
                      NeighbourOfText(cut(e.firstNeighbour, kTextField))};
        s.ports[1] = {number(cut(e.secondPort, kNumberField)), number(cut(e.secondFarPort, kTextField)),
                      NeighbourOfText(cut(e.secondNeighbour, kTextField))};
    }
    d.present = attr::kAll;
    // An announcement record without a type or feature code (a test file's
    // short line) leaves those attributes empty.
    d.setHas(attr::kType, !a.dType.isEmpty());
    d.setHas(attr::kTab, !a.tab.isEmpty());
    return d;
}

quint64 AnnouncedMac(const DatagramView &d)
{
    return u48At(d, reply_field::kAnnouncedMac.offset);
}

// Reads the fixed reply_field offsets directly. Unlike DeviceFromAnnouncement, type and feature
// code are always marked present, and ring numbers are single bytes from 0 to 255, never
// kNoNumber.
Device DecodeAnnouncedDevice(const DatagramView &d)
{
    using namespace reply_field;
    Device dev;
    dev.mac = AnnouncedMac(d);
    dev.macKey = true;
    dev.key = KeyOfMac(dev.mac);
    dev.name = d.trimmedText(kName.offset, kName.size);
    dev.ip = dottedAt(d, kIp.offset);
    dev.mask = dottedAt(d, kMask.offset);
    dev.gateway = dottedAt(d, kGateway.offset);
    dev.location = d.trimmedText(kLocation.offset, kLocation.size);
    dev.addressNumber = d.u32be(kIp.offset);
    dev.typeCode = d.byte(kDeviceType.offset);
    dev.tab = d.byte(kFeatureCode.offset);
    dev.ringNum = d.byte(kRingCount.offset);
    for (int k = 0; k < kRingEntryCount; ++k) {
        using namespace ring_field;
        // Ring entry k starts kRingEntrySize * k bytes past the first entry.
        const qsizetype base = kRingEntries + kRingEntrySize * k;
        RingSlot &s = dev.rings[std::size_t(k)];
        s.ringId = d.byte(base + kRingId.offset);
        s.ringType = d.byte(base + kRingType.offset);
        s.ports[0] = {d.byte(base + kFirstPort.offset), d.byte(base + kFirstFarPort.offset),
                      u48At(d, base + kFirstNeighbour.offset)};
        s.ports[1] = {d.byte(base + kSecondPort.offset), d.byte(base + kSecondFarPort.offset),
                      u48At(d, base + kSecondNeighbour.offset)};
    }
    dev.present = attr::kAll;
    return dev;
}

// With present at 0, every known attribute passed to AddDeviceAttribute afterwards gets stored;
// the fields keep their defaults until then.
Device BareDevice(const QString &key)
{
    Device d;
    setKey(d, key);
    d.present = 0;
    return d;
}

// A known name answers from the record, and only when its present bit is set. Any other name
// returns the first matching extra text, or an empty text.
QString DeviceAttribute(const Device &device, QStringView name)
{
    const int index = attributeIndex(name);
    if (index >= 0)
        return device.has(index) ? attributeText(device, index) : QString();
    for (const auto &kv : device.extra)
        if (kv.first == name)
            return kv.second;
    return QString();
}

QList<QPair<QString, QString>> DeviceAttributes(const Device &device)
{
    QList<QPair<QString, QString>> out;
    out.reserve(attr::kCount + device.extra.size());
    ForEachDeviceAttribute(device, [&out](QStringView name, QStringView text) {
        out.append({name.toString(), text.toString()});
    });
    return out;
}

// The three formatting lambdas all write into one 16-character buf, so each view is overwritten by
// the next put and f must copy it before returning. The longest text is the 15-character key; a
// number needs at most 11 characters. Names come from keys.at(index), in DeviceInfoKeys() order.
void ForEachDeviceAttribute(const Device &device, const std::function<void(QStringView, QStringView)> &f)
{
    const QStringList &keys = DeviceInfoKeys();
    char16_t buf[16];
    auto number = [&buf](qint32 n) -> QStringView {
        if (n == kNoNumber)
            return {};
        char16_t tmp[12];
        int len = 0;
        // The magnitude is computed in unsigned arithmetic. For -42, v is 42, the digits are
        // collected in reverse as "24", then written out after the '-' as "-42".
        quint32 v = n < 0 ? quint32(0) - quint32(n) : quint32(n);
        do {
            tmp[len++] = char16_t(u'0' + v % 10);
            v /= 10;
        } while (v);
        int out = 0;
        if (n < 0)
            buf[out++] = u'-';
        while (len)
            buf[out++] = tmp[--len];
        return QStringView(buf, out);
    };
    auto hexByte = [&buf](quint8 b) -> QStringView {
        static const char16_t digits[] = u"0123456789ABCDEF";
        buf[0] = digits[b >> 4];
        buf[1] = digits[b & 0xF];
        return QStringView(buf, 2);
    };
    auto key = [&buf](quint64 mac) -> QStringView {
        static const char16_t digits[] = u"0123456789ABCDEF";
        buf[0] = u'M';
        buf[1] = u'A';
        buf[2] = u'C';
        for (int i = 0; i < 12; ++i)
            buf[3 + i] = digits[(mac >> (4 * (11 - i))) & 0xF];
        return QStringView(buf, 15);
    };
    auto put = [&](int index, QStringView text) {
        if (device.has(index))
            f(keys.at(index), text);
    };
    put(attr::kType, hexByte(device.typeCode));
    put(attr::kIp, device.ip);
    put(attr::kMask, device.mask);
    put(attr::kGateway, device.gateway);
    put(attr::kLocation, device.location);
    put(attr::kRingNum, number(device.ringNum));
    for (int k = 1; k <= kMaxRingSlots; ++k) {
        const RingSlot &slot = device.ring(k);
        put(attr::ringType(k), number(slot.ringType));
        put(attr::ringId(k), number(slot.ringId));
        for (int which = 0; which < 2; ++which) {
            const PortLink &link = slot.ports[std::size_t(which)];
            put(attr::port(k, which), number(link.port));
            put(attr::farPort(k, which), number(link.farPort));
            put(attr::neighbour(k, which), key(link.neighbour));
        }
    }
    put(attr::kTab, hexByte(device.tab));
    put(attr::kLost, device.lost ? QStringView(u"1") : QStringView(u"0"));
    for (const auto &kv : device.extra)
        f(kv.first, kv.second);
}

// The first value wins: a known attribute already present, or an extra name already listed, is
// left as it is, and the new value is dropped.
void AddDeviceAttribute(Device &device, const QString &name, const QString &value)
{
    const int index = attributeIndex(name);
    if (index >= 0) {
        if (!device.has(index))
            setAttribute(device, index, value);
        return;
    }
    for (const auto &kv : std::as_const(device.extra))
        if (kv.first == name)
            return;
    device.extra.append({name, value});
}

QString DeviceIpLine(const Device &device)
{
    return QStringLiteral("IP:") + device.ip.left(kMaxIpLineChars);
}

QString DeviceMacLine(const Device &device)
{
    return QStringLiteral("MAC:") + MacTextFromKey(device.key);
}

} // namespace rw
