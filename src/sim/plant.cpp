/*
 * Turns a plant file's JSON into a Plant and back again, and cross-checks the ring-slot link data.
 * ParsePlant accepts only the root fields "description" and "devices", hands each device object to
 * a DeviceReader that checks every field, and rejects a MAC that is used twice. Every rule broken
 * makes it throw PlantError, with a message that names the device, the ring slot and the field,
 * and LoadPlantFile adds the path in front. PlantToJson lays the plant out one device per
 * paragraph using the same field names that read() accepts. SavePlantFile writes through
 * QSaveFile. CheckPlantLinks is a separate pass that callers run on a plant that has already been
 * parsed.
 */
#include "sim/plant.h"

#include "common/gbk.h"
#include "protocol/codec.h"
#include "protocol/switch_text.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

namespace rw::sim {

namespace {

// checkFields rejects any key in a device object that is not listed here, so a new field needs an
// entry here, in read() and in DeviceJson.
const QStringList kDeviceFields{"mac",       "type",  "tab",      "ip",    "mask",
                                "gateway",   "name",  "location", "model", "version",
                                "monitorIp", "rings", "ringNum",  "links", "power"};
const QStringList kRingFields{"id", "type", "ports", "farPorts", "neighbours"};

// Reads one device; every error names the device and the field.
class DeviceReader
{
public:
    // m_o is a reference, so the object must outlive the reader. The index is the zero-based
    // position in "devices" and appears in every message.
    DeviceReader(const QJsonObject &object, int index)
        : m_o(object), m_where(QStringLiteral("device %1").arg(index))
    {
    }

    // Because fail never returns, address() and neighbour() can end inside a catch block without a
    // return statement.
    [[noreturn]] void fail(const QString &what) const
    {
        throw PlantError(QStringLiteral("%1: %2").arg(m_where, what));
    }

    // `in` is appended to each message, for example " in ring slot 2". It is empty for the
    // device's own fields.
    void checkFields(const QJsonObject &o, const QStringList &known, const QString &in) const
    {
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!known.contains(it.key()))
                fail(QStringLiteral("unknown field '%1'%2").arg(it.key(), in));
    }

    // An absent field and a null field are treated alike. A value of the wrong type throws even
    // when the field is optional, and an empty text is returned as it is.
    QString string(const char *field, const QString &fallback = {}, bool required = false) const
    {
        const QJsonValue v = m_o.value(QLatin1String(field));
        if (v.isUndefined() || v.isNull()) {
            if (required)
                fail(QStringLiteral("'%1' is missing").arg(QLatin1String(field)));
            return fallback;
        }
        if (!v.isString())
            fail(QStringLiteral("'%1' must be a text").arg(QLatin1String(field)));
        return v.toString();
    }

    // Exactly two hexadecimal digits are needed: "13" gives 0x13, while "1" or "013" fail.
    quint8 hexByte(const char *field, const QString &fallback) const
    {
        const QString t = string(field, fallback);
        bool ok = false;
        const uint v = t.toUInt(&ok, 16);
        if (t.size() != 2 || !ok)
            fail(
                QStringLiteral("'%1' must be two hexadecimal digits, not '%2'").arg(QLatin1String(field), t));
        return quint8(v);
    }

    // A null fallback makes the field required. "ip" passes QString(), so a missing ip throws,
    // whereas "mask" falls back to 255.255.255.0. The parser's message gets the field name put in
    // front of it.
    quint32 address(const char *field, const QString &fallback) const
    {
        try {
            return ParseAddress(string(field, fallback, fallback.isNull()));
        } catch (const PlantError &e) {
            fail(QStringLiteral("'%1': %2").arg(QLatin1String(field), e.message()));
        }
    }

    // The limit counts GBK bytes, not characters. Six Chinese characters take 12 bytes, for
    // example.
    QString fieldText(const char *field, const QString &fallback = {}, int maxBytes = kTextFieldBytes) const
    {
        const QString t = string(field, fallback);
        if (toGbk(t).size() > maxBytes)
            fail(QStringLiteral("'%1' is longer than %2 bytes").arg(QLatin1String(field)).arg(maxBytes));
        return t;
    }

    // An empty text passes and gives an empty array.
    QByteArray bits(const char *field, const QString &fallback) const
    {
        const QString t = string(field, fallback);
        for (QChar c : t)
            if (c != u'0' && c != u'1')
                fail(QStringLiteral("'%1' may hold only 0 and 1, not '%2'").arg(QLatin1String(field), t));
        return t.toLatin1();
    }

    // Rejects anything that is not a number, any number that differs from its integer conversion
    // (such as 3.5), and anything outside 0–255.
    int byteNumber(const QJsonValue &v, const QString &what) const
    {
        if (!v.isDouble() || v.toDouble() != double(v.toInt()) || v.toInt() < 0 || v.toInt() > 255)
            fail(QStringLiteral("%1 must be a whole number from 0 to 255").arg(what));
        return v.toInt();
    }

    // Because the array is checked to hold exactly two items, callers can use at(0) and at(1) on
    // it without a further check.
    QJsonArray pair(const QJsonObject &ring, const char *field, const QString &where) const
    {
        const QJsonValue v = ring.value(QLatin1String(field));
        if (!v.isArray() || v.toArray().size() != 2)
            fail(QStringLiteral("%1: '%2' must be a list of two").arg(where, QLatin1String(field)));
        return v.toArray();
    }

    // A null or blank neighbour becomes six zero bytes, the value PortEnd::connected() reads as
    // unconnected. A MAC of all zeros therefore also means unconnected.
    QByteArray neighbour(const QJsonValue &v, const QString &where) const
    {
        if (v.isNull() || (v.isString() && v.toString().trimmed().isEmpty()))
            return QByteArray(6, '\0');
        if (!v.isString())
            fail(QStringLiteral("%1: a neighbour must be a MAC text or null").arg(where));
        try {
            return ParseMac(v.toString());
        } catch (const PlantError &e) {
            fail(QStringLiteral("%1: %2").arg(where, e.message()));
        }
    }

    // `slot` is zero-based, and messages count from 1. Every key in kRingFields is required,
    // because pair() and byteNumber() both fail on an absent value. The type is checked only
    // against the range 0–255.
    RingSlot ring(const QJsonValue &value, int slot) const
    {
        const QString where = QStringLiteral("ring slot %1").arg(slot + 1);
        if (!value.isObject())
            fail(QStringLiteral("%1 must be an object").arg(where));
        const QJsonObject o = value.toObject();
        checkFields(o, kRingFields, QStringLiteral(" in ") + where);
        RingSlot r;
        r.id = quint8(byteNumber(o.value(QStringLiteral("id")), where + QStringLiteral(": 'id'")));
        r.type = quint8(byteNumber(o.value(QStringLiteral("type")), where + QStringLiteral(": 'type'")));
        const QJsonArray ports = pair(o, "ports", where);
        const QJsonArray far = pair(o, "farPorts", where);
        const QJsonArray neighbours = pair(o, "neighbours", where);
        PortEnd *ends[2] = {&r.first, &r.second};
        for (int i = 0; i < 2; ++i) {
            ends[i]->port = quint8(byteNumber(ports.at(i), where + QStringLiteral(": a port")));
            ends[i]->farPort = quint8(byteNumber(far.at(i), where + QStringLiteral(": a far port")));
            ends[i]->neighbour = neighbour(neighbours.at(i), where);
        }
        return r;
    }

    // Order matters here. The type is read before the model, because the default model depends on
    // isSwitch(), and the model is read before the links, because portCount() depends on it.
    SimDevice read() const
    {
        checkFields(m_o, kDeviceFields, QString());
        SimDevice d;
        try {
            d.mac = ParseMac(string("mac", {}, true));
        } catch (const PlantError &e) {
            fail(e.message());
        }
        const QString type = string("type", QStringLiteral("11"));
        if (type == QLatin1String("11"))
            d.type = kSwitchType;
        else if (type == QLatin1String("12"))
            d.type = kSerialServerType;
        else
            fail(QStringLiteral("'type' must be \"11\" (switch) or \"12\" (serial device server), not '%1'")
                     .arg(type));
        d.tab = hexByte("tab", QStringLiteral("13"));
        d.ip = address("ip", QString());
        d.mask = address("mask", QStringLiteral("255.255.255.0"));
        d.gateway = address("gateway", QStringLiteral("0.0.0.0"));
        d.name = fieldText("name");
        d.location = fieldText("location");
        d.model = fieldText("model", d.isSwitch() ? QStringLiteral("RW-S1010") : QStringLiteral("RW-N2002"),
                            kReportTextBytes);
        d.version = fieldText("version", QStringLiteral("V1.0.0"), kReportTextBytes);
        d.monitorIp = address("monitorIp", QStringLiteral("0.0.0.0"));

        // An absent or null "rings" leaves the device with no slots. More than kMaxRingSlots (6)
        // entries is an error.
        const QJsonValue rings = m_o.value(QStringLiteral("rings"));
        if (!rings.isUndefined() && !rings.isNull()) {
            if (!rings.isArray())
                fail(QStringLiteral("'rings' must be a list"));
            const QJsonArray list = rings.toArray();
            if (list.size() > kMaxRingSlots)
                fail(QStringLiteral("%1 ring slots; a device has at most %2")
                         .arg(list.size())
                         .arg(kMaxRingSlots));
            for (int i = 0; i < list.size(); ++i)
                d.rings.push_back(ring(list.at(i), i));
        }
        // Leaving "ringNum" out keeps -1, so the announcement counts the slots.
        const QJsonValue ringNum = m_o.value(QStringLiteral("ringNum"));
        if (!ringNum.isUndefined() && !ringNum.isNull())
            d.ringNum = byteNumber(ringNum, QStringLiteral("'ringNum'"));

        // "links" may be shorter than the model's port count but never longer. A 12-digit text on
        // an eight-port model fails, for example.
        d.links = bits("links", QString());
        if (d.links.size() > d.portCount())
            fail(QStringLiteral("'links' names %1 ports; the model '%2' has %3")
                     .arg(d.links.size())
                     .arg(d.model)
                     .arg(d.portCount()));
        // Must be exactly two digits. An empty or absent field gets "11".
        d.power = bits("power", QStringLiteral("11"));
        if (d.power.size() != 2)
            fail(QStringLiteral("'power' must name both power inputs, e.g. \"11\""));
        return d;
    }

private:
    const QJsonObject &m_o;
    QString m_where;
};

// An unconnected end is written as null, which neighbour() reads back as six zero bytes.
QJsonValue NeighbourJson(const PortEnd &end)
{
    return end.connected() ? QJsonValue(MacText(end.neighbour)) : QJsonValue(QJsonValue::Null);
}

// One JSON value on one line.
QByteArray Compact(const QJsonValue &v)
{
    // QJsonDocument holds only an array or an object, so the value is wrapped in one-element array
    // form and then the brackets are cut off: "abc" becomes ["abc"] and then "abc".
    const QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// Produces `"key": value` pairs joined by ", " without braces, so the caller decides on the line
// breaks.
QByteArray Members(const std::vector<std::pair<const char *, QJsonValue>> &fields)
{
    QByteArrayList pieces;
    for (const auto &[key, value] : fields)
        pieces << Compact(QString::fromLatin1(key)) + ": " + Compact(value);
    return pieces.join(", ");
}

// A device per paragraph, its fields in reading order and each ring slot on
// a line of its own, so a plant file reads (and diffs) well.
QByteArray DeviceJson(const SimDevice &d)
{
    std::vector<std::pair<const char *, QJsonValue>> head{
        {"mac", MacText(d.mac)},   {"type", ByteToHex(d.type)},   {"tab", ByteToHex(d.tab)},
        {"ip", AddressText(d.ip)}, {"mask", AddressText(d.mask)}, {"gateway", AddressText(d.gateway)},
    };
    std::vector<std::pair<const char *, QJsonValue>> texts{
        {"name", d.name}, {"location", d.location}, {"model", d.model}, {"version", d.version}};
    std::vector<std::pair<const char *, QJsonValue>> state{{"monitorIp", AddressText(d.monitorIp)},
                                                           {"power", QString::fromLatin1(d.power)}};
    // Empty links and a ringNum of -1 are left out, and read() then restores exactly those
    // defaults.
    if (!d.links.isEmpty())
        state.push_back({"links", QString::fromLatin1(d.links)});
    if (d.ringNum >= 0)
        state.push_back({"ringNum", d.ringNum});
    // The device opens at four spaces of indent, and its continuation lines line up one space
    // further in.
    QByteArray out = "    {" + Members(head) + ",\n     " + Members(texts) + ",\n     " + Members(state) +
                     ",\n     \"rings\": [";
    for (size_t i = 0; i < d.rings.size(); ++i) {
        const RingSlot &r = d.rings[i];
        // Only the first slot starts without a comma. With no slots the output ends in "rings":
        // []}.
        out += i ? ",\n       {" : "\n       {";
        out += Members({{"id", r.id},
                        {"type", r.type},
                        {"ports", QJsonArray{r.first.port, r.second.port}},
                        {"farPorts", QJsonArray{r.first.farPort, r.second.farPort}},
                        {"neighbours", QJsonArray{NeighbourJson(r.first), NeighbourJson(r.second)}}});
        out += "}";
    }
    out += "]}";
    return out;
}

} // namespace

QString SimDevice::key() const
{
    return DeviceKeyFromMac(mac);
}

// TenPort breaks out to the shared return of 10, which also covers any value the switch does not
// list.
int SimDevice::portCount() const
{
    switch (PortLayoutOf(model)) {
    case PortLayout::EightPort:
        return 8;
    case PortLayout::TwentyEightPort:
        return 28;
    case PortLayout::TenPort:
        break;
    }
    return 10;
}

QByteArray ParseMac(const QString &text)
{
    // The text is upper-cased first, so both the "MAC" prefix and the hex digits match in any
    // case. "MAC:" is tested before "MAC".
    QString t = text.trimmed().toUpper();
    if (t.startsWith(QLatin1String("MAC:")))
        t = t.mid(4);
    else if (t.startsWith(QLatin1String("MAC")))
        t = t.mid(3);
    QString digits = t;
    bool ok = true;
    // In the 17-character form the separators sit where i % 3 == 2 (positions 2, 5, …, 14). Colons
    // and dashes may be mixed. "02:52:57:00:00:01" leaves "025257000001".
    if (t.size() == 17) {
        digits.clear();
        for (int i = 0; i < t.size(); ++i) {
            if (i % 3 != 2)
                digits += t[i];
            else
                ok = ok && (t[i] == u':' || t[i] == u'-');
        }
    }
    // Every other length must already be exactly twelve hex digits.
    ok = ok && digits.size() == 12;
    for (QChar c : digits)
        ok = ok && ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'));
    if (!ok)
        throw PlantError(QStringLiteral("'%1' is not a MAC address").arg(text));
    return QByteArray::fromHex(digits.toLatin1());
}

QString MacText(const QByteArray &mac)
{
    return TreeMacFromMac(mac).mid(4).replace(u'-', u':');
}

quint32 ParseAddress(const QString &text)
{
    const QStringList pieces = text.trimmed().split(u'.');
    quint32 out = 0;
    bool ok = pieces.size() == 4;
    for (const QString &p : pieces) {
        bool isNumber = false;
        const uint v = p.toUInt(&isNumber);
        // Requiring a leading digit rejects pieces such as "+1" or " 1". A wrong piece count has
        // already cleared ok, and the loop runs on only to finish.
        ok = ok && isNumber && v <= 255 && !p.isEmpty() && p[0].isDigit();
        out = (out << 8) | (v & 0xFF);
    }
    if (!ok)
        throw PlantError(QStringLiteral("'%1' is not a dotted IPv4 address").arg(text));
    return out;
}

QString AddressText(quint32 a)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(a >> 24)
        .arg((a >> 16) & 0xFF)
        .arg((a >> 8) & 0xFF)
        .arg(a & 0xFF);
}

Plant ParsePlant(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw PlantError(
            QStringLiteral("not valid JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
    if (!doc.isObject())
        throw PlantError(QStringLiteral("a plant file holds one JSON object"));
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it)
        if (it.key() != QLatin1String("description") && it.key() != QLatin1String("devices"))
            throw PlantError(QStringLiteral("unknown field '%1'").arg(it.key()));
    const QJsonValue devices = root.value(QStringLiteral("devices"));
    if (!devices.isArray())
        throw PlantError(QStringLiteral("'devices' is missing or not a list"));

    Plant plant;
    // An absent or non-text description gives an empty string.
    plant.description = root.value(QStringLiteral("description")).toString();
    // MACs are compared as raw bytes after parsing, so "02:52:57:00:00:01" and "MAC025257000001"
    // count as the same device.
    QSet<QByteArray> macs;
    const QJsonArray list = devices.toArray();
    plant.devices.reserve(list.size());
    for (int i = 0; i < list.size(); ++i) {
        if (!list.at(i).isObject())
            throw PlantError(QStringLiteral("device %1: must be an object").arg(i));
        const QJsonObject o = list.at(i).toObject();
        // The reader's messages already start with "device N:".
        SimDevice d = DeviceReader(o, i).read();
        if (macs.contains(d.mac))
            throw PlantError(QStringLiteral("device %1: MAC %2 is used twice").arg(i).arg(MacText(d.mac)));
        macs.insert(d.mac);
        plant.devices.push_back(std::move(d));
    }
    return plant;
}

Plant LoadPlantFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw PlantError(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
    try {
        return ParsePlant(f.readAll());
    } catch (const PlantError &e) {
        // A message then reads like "plant.json: device 3: 'ip' is missing".
        throw PlantError(QStringLiteral("%1: %2").arg(path, e.message()));
    }
}

QByteArray PlantToJson(const Plant &plant)
{
    QByteArrayList devices;
    for (const SimDevice &d : plant.devices)
        devices << DeviceJson(d);
    // Compact quotes and escapes the description. The text ends with a newline.
    return "{\n  \"description\": " + Compact(plant.description) + ",\n  \"devices\": [\n" +
           devices.join(",\n") + "\n  ]\n}\n";
}

void SavePlantFile(const Plant &plant, const QString &path)
{
    const QByteArray json = PlantToJson(plant);
    QSaveFile f(path);
    // QSaveFile replaces the target only on commit(), so a failed write leaves the old file in
    // place. A short write also counts as a failure.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || f.write(json) != json.size() || !f.commit())
        throw PlantError(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
}

// A linear scan that returns the first match, or -1 when no device has this MAC.
int IndexOfMac(const Plant &plant, const QByteArray &mac)
{
    for (int i = 0; i < int(plant.devices.size()); ++i)
        if (plant.devices[i].mac == mac)
            return i;
    return -1;
}

QStringList CheckPlantLinks(const Plant &plant)
{
    // Maps each MAC to its device index. If two devices shared a MAC the later one would win, but
    // ParsePlant rejects that case.
    QHash<QByteArray, int> byMac;
    for (int i = 0; i < int(plant.devices.size()); ++i)
        byMac.insert(plant.devices[i].mac, i);
    QStringList problems;
    // Every connected end is checked on its own, so a link written on only one side yields one
    // message, from the side that holds it.
    for (const SimDevice &d : plant.devices) {
        for (const RingSlot &r : d.rings) {
            for (const PortEnd *end : {&r.first, &r.second}) {
                if (!end->connected())
                    continue;
                const QString here = QStringLiteral("%1 port %2").arg(d.key()).arg(end->port);
                const auto it = byMac.constFind(end->neighbour);
                if (it == byMac.constEnd()) {
                    problems << QStringLiteral("%1: neighbour %2 is not in the plant")
                                    .arg(here, DeviceKeyFromMac(end->neighbour));
                    continue;
                }
                const SimDevice &n = plant.devices[*it];
                // The far device needs some end, in any of its slots and whatever its ring id or
                // type, that points back. For example, if A's port 3 has farPort 5 to B, then B
                // needs an end with port 5, farPort 3 and neighbour A.
                bool back = false;
                for (const RingSlot &nr : n.rings)
                    for (const PortEnd *ne : {&nr.first, &nr.second})
                        back = back || (ne->port == end->farPort && ne->neighbour == d.mac &&
                                        ne->farPort == end->port);
                if (!back)
                    problems << QStringLiteral("%1: %2 port %3 does not point back")
                                    .arg(here, n.key())
                                    .arg(end->farPort);
            }
        }
    }
    return problems;
}

} // namespace rw::sim
