/*
 * Keeps every known device in a vector addressed by row. Lookup tables map a MAC number, a non-MAC
 * key and an IP address to a row, and the tree order of listed devices is stored with each row's
 * position in it. Rows are only ever appended, and they are dropped all at once by ClearDevices or
 * AdoptDevices, so a row number stays valid until then. Each new row must pass through index to
 * keep the tables, m_tree and m_treePos in step. Changes emit added, changed, aboutToReset/reset
 * and aboutToReorder/reordered around the work, and the tree model follows these signals.
 */
#include "devices/registry.h"

#include "i18n/message_catalog.h"
#include "protocol/replies.h"

#include <optional>

namespace rw {

namespace {

// A stable merge sort that stays well defined when the comparison is not a
// strict weak order (devices without an address number compare equal to all).
template <typename T, typename Less> void stableMergeSort(std::vector<T> &v, Less less)
{
    // Bottom-up merge sort: the runs double in width each pass (1, 2, 4, …) and are merged from v
    // into tmp.
    std::vector<T> tmp(v.size());
    for (std::size_t width = 1; width < v.size(); width *= 2) {
        for (std::size_t lo = 0; lo < v.size(); lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, v.size());
            const std::size_t hi = std::min(lo + 2 * width, v.size());
            std::size_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi)
                tmp[out++] = less(v[b], v[a]) ? v[b++] : v[a++];
            while (a < mid)
                tmp[out++] = v[a++];
            while (b < hi)
                tmp[out++] = v[b++];
        }
        // Every slot of tmp is written during the pass, so swapping makes the merged data current,
        // and the old buffer is overwritten next time.
        v.swap(tmp);
    }
}

template <typename T> bool insertIfNew(QSet<T> &set, const T &value)
{
    // Tells a new value from a repeat by whether the set grew.
    const qsizetype before = set.size();
    set.insert(value);
    return set.size() != before;
}

} // namespace

DeviceRegistry::DeviceRegistry(const MessageCatalog &catalog, QObject *parent) : QObject(parent), m_catalog(catalog)
{
    refreshTexts();
}

void DeviceRegistry::refreshTexts()
{
    // This is the prefix for the labels of unnamed devices; labels already given keep their text.
    m_unnamedLabel = m_catalog.GetMsgText("N_Switch");
}

QString DeviceRegistry::intern(const QString &text)
{
    // Empty text is not stored; it comes back as a null QString.
    if (text.isEmpty())
        return QString();
    const auto it = m_texts.constFind(text);
    // Returning the stored copy lets equal masks and gateways share one QString.
    if (it != m_texts.constEnd())
        return *it;
    m_texts.insert(text);
    return text;
}

const Device *DeviceRegistry::FindDevice(const QString &key) const
{
    // A key that parses as a MAC is looked up by its number, so two spellings of the same MAC find
    // one device; other keys go through m_byKey.
    if (const std::optional<quint64> mac = MacOfKey(key))
        return FindByMac(*mac);
    const auto it = m_byKey.constFind(key);
    return it == m_byKey.constEnd() ? nullptr : &m_devices[std::size_t(*it)];
}

const Device *DeviceRegistry::FindByMac(quint64 mac) const
{
    const auto it = m_byMac.constFind(mac);
    return it == m_byMac.constEnd() ? nullptr : &m_devices[std::size_t(*it)];
}

int DeviceRegistry::rowOf(const QString &key) const
{
    const Device *d = FindDevice(key);
    // The row is the pointer's offset into the vector.
    return d ? int(d - m_devices.data()) : -1;
}

Device *DeviceRegistry::mutableDevice(const QString &key)
{
    const int row = rowOf(key);
    return row < 0 ? nullptr : &m_devices[std::size_t(row)];
}

int DeviceRegistry::treePositionOf(int row) const
{
    return row >= 0 && row < int(m_treePos.size()) ? m_treePos[std::size_t(row)] : -1;
}

void DeviceRegistry::index(int row)
{
    const Device &d = m_devices[std::size_t(row)];
    // Each device goes into exactly one of m_byMac and m_byKey, depending on macKey.
    if (d.macKey)
        m_byMac.insert(d.mac, row);
    else
        m_byKey.insert(d.key, row);
    // Only devices with the IP attribute are indexed by address; several rows may share one
    // address.
    if (d.has(attr::kIp))
        m_byAddress.insert(d.ip, row);
    // m_treePos gets one entry per row: -1 for an unlisted device, and for a listed one the next
    // tree position, e.g. 2 for the third listed device.
    m_treePos.push_back(-1);
    if (d.listed) {
        m_treePos.back() = int(m_tree.size());
        m_tree.push_back(row);
    }
}

const Device *DeviceRegistry::append(Device &&device)
{
    device.mask = intern(device.mask);
    device.gateway = intern(device.gateway);
    m_devices.push_back(std::move(device));
    const int row = int(m_devices.size()) - 1;
    index(row);
    // added is emitted after index, so the model already finds the tree position.
    Q_EMIT added(row);
    return &m_devices.back();
}

const Device *DeviceRegistry::AddDevice(const DeviceAnnouncement &announcement)
{
    return AddDevice(DeviceFromAnnouncement(announcement));
}

const Device *DeviceRegistry::AddDevice(Device device)
{
    // A known key returns null and is not counted as refused.
    if (FindDevice(device.key))
        return nullptr;
    // Once the limit is reached, each further new device is refused and counted in m_refused.
    if (DeviceCount() >= m_maxDevices) {
        ++m_refused;
        return nullptr;
    }
    device.listed = true;
    // An unnamed device gets the catalog prefix and the count plus one: with four devices already,
    // the prefix followed by 5.
    device.label = device.name.isEmpty() ? m_unnamedLabel + QString::number(DeviceCount() + 1) : device.name;
    return append(std::move(device));
}

const Device *DeviceRegistry::AddLostDevice(Device device)
{
    if (FindDevice(device.key))
        return nullptr;
    // A lost device skips the limit and the label and gets no tree position.
    device.listed = false;
    return append(std::move(device));
}

void DeviceRegistry::forgetAll()
{
    m_devices.clear();
    m_tree.clear();
    m_treePos.clear();
    m_byMac.clear();
    m_byKey.clear();
    m_byAddress.clear();
    // Interned texts and the refusal count are reset along with the devices.
    m_texts.clear();
    m_refused = 0;
}

void DeviceRegistry::ClearDevices()
{
    Q_EMIT aboutToReset();
    forgetAll();
    Q_EMIT reset();
    // cleared follows reset, after the model has already rebuilt.
    Q_EMIT cleared();
}

int DeviceRegistry::AdoptDevices(std::vector<Device> devices)
{
    Q_EMIT aboutToReset();
    forgetAll();
    m_devices.reserve(devices.size());
    for (Device &d : devices) {
        // index runs on each kept device inside the loop, so FindDevice sees the devices kept so
        // far and a repeated key is dropped.
        if (FindDevice(d.key))
            continue; // a drawing names each device once; a second shape of a name is not another device
        d.listed = true;
        d.mask = intern(d.mask);
        d.gateway = intern(d.gateway);
        m_devices.push_back(std::move(d));
        index(int(m_devices.size()) - 1);
    }
    // Adoption emits no added signals; the views pick up every device from reset alone.
    Q_EMIT reset();
    return DeviceCount();
}

QStringList DeviceRegistry::deviceKeys() const
{
    QStringList keys;
    keys.reserve(qsizetype(m_tree.size()));
    for (const int row : m_tree)
        keys << m_devices[std::size_t(row)].key;
    return keys;
}

QStringList DeviceRegistry::deviceAddresses() const
{
    QStringList out;
    out.reserve(qsizetype(m_tree.size()));
    for (const int row : m_tree)
        out << m_devices[std::size_t(row)].ip;
    return out;
}

QList<int> DeviceRegistry::rowsWithAddress(const QString &ip) const
{
    QList<int> rows = m_byAddress.values(ip);
    // The multi-hash returns its values in no set order, so they are sorted into ascending rows.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QString DeviceRegistry::attribute(const QString &key, const QString &name) const
{
    const Device *d = FindDevice(key);
    return d ? DeviceAttribute(*d, name) : QString();
}

QList<DeviceRegistry::Repeat> DeviceRegistry::CheckDuplicates() const
{
    // The lines as the tree shows them ("IP:" + at most 35 characters of the
    // address, "MAC:" + the key's pairs), trimmed and upper-cased. Only what
    // follows the fixed prefix can differ; a canonical key is its MAC number.
    QList<Repeat> out;
    QSet<QString> seenIp;
    QSet<quint64> seenMac;
    QSet<QString> seenOtherMac;
    seenIp.reserve(qsizetype(m_tree.size()));
    seenMac.reserve(qsizetype(m_tree.size()));
    for (const int row : m_tree) {
        const Device &d = m_devices[std::size_t(row)];
        // Compares the IP as the line shows it: at most 35 characters, with trailing spaces
        // removed.
        QStringView ipView = QStringView(d.ip).left(35);
        while (!ipView.isEmpty() && ipView.back().isSpace())
            ipView.chop(1);
        // The first occurrence passes; each later one adds a Repeat holding the full line text.
        if (!insertIfNew(seenIp, ipView.toString().toUpper()))
            out.append({Repeat::Kind::Ip, DeviceIpLine(d).trimmed().toUpper()});
        // The MAC number comes from the device when macKey is set, otherwise from the upper-cased
        // key. When neither gives a number, the MAC line text itself is compared.
        const std::optional<quint64> mac = d.macKey ? std::optional<quint64>(d.mac) : MacOfKey(d.key.toUpper());
        const bool repeated = mac ? !insertIfNew(seenMac, *mac)
                                  : !insertIfNew(seenOtherMac, DeviceMacLine(d).trimmed().toUpper());
        if (repeated)
            out.append({Repeat::Kind::Mac, DeviceMacLine(d).trimmed().toUpper()});
    }
    return out;
}

void DeviceRegistry::SortDeviceNodes()
{
    Q_EMIT aboutToReorder();
    stableMergeSort(m_tree, [this](int a, int b) {
        const std::optional<quint32> &x = m_devices[std::size_t(a)].addressNumber;
        const std::optional<quint32> &y = m_devices[std::size_t(b)].addressNumber;
        // Devices are ordered only when both have a number, compared as signed 32-bit, so values
        // of 2^31 and above sort before smaller ones.
        return x && y && qint32(*x) < qint32(*y);
    });
    // Positions are rebuilt from the new order; unlisted rows keep -1.
    for (std::size_t i = 0; i < m_tree.size(); ++i)
        m_treePos[std::size_t(m_tree[i])] = int(i);
    Q_EMIT reordered();
}

void DeviceRegistry::setNetwork(const QString &key, const QString &ip, const QString &mask, const QString &gateway)
{
    const int row = rowOf(key);
    if (row < 0)
        return;
    // setAddress emits changed on its own, so setNetwork emits it once more after the mask and
    // gateway.
    setAddress(key, ip);
    Device &d = m_devices[std::size_t(row)];
    d.mask = intern(mask);
    d.gateway = intern(gateway);
    d.setHas(attr::kMask);
    d.setHas(attr::kGateway);
    Q_EMIT changed(row);
}

void DeviceRegistry::setAddress(const QString &key, const QString &ip)
{
    const int row = rowOf(key);
    if (row < 0)
        return;
    Device &d = m_devices[std::size_t(row)];
    if (d.has(attr::kIp))
        m_byAddress.remove(d.ip, row);
    d.ip = ip;
    d.setHas(attr::kIp);
    m_byAddress.insert(ip, row);
    Q_EMIT changed(row);
}

void DeviceRegistry::setNameAndNumber(const QString &key, const QString &name, const QString &number)
{
    const int row = rowOf(key);
    if (row < 0)
        return;
    Device &d = m_devices[std::size_t(row)];
    d.label = name;
    d.location = number;
    d.setHas(attr::kLocation);
    Q_EMIT changed(row);
}

bool DeviceRegistry::markFound(const QString &key, const QString &firstNeighbour, const QString &secondNeighbour)
{
    const int row = rowOf(key);
    if (row < 0)
        return false;
    Device &d = m_devices[std::size_t(row)];
    // Only a device whose lost attribute is present and true can be found again.
    if (!d.has(attr::kLost) || !d.lost)
        return false;
    d.lost = false;
    // The two neighbours are stored as the device attributes of slot 1, ports 0 and 1.
    AddDeviceAttribute(d, portKeys(slotPortLetter(1, 0)).device, firstNeighbour);
    AddDeviceAttribute(d, portKeys(slotPortLetter(1, 1)).device, secondNeighbour);
    Q_EMIT changed(row);
    return true;
}

} // namespace rw
