#include "devices/registry.h"

#include "alarms/alarm_list.h"
#include "common/errors.h"
#include "common/services.h"
#include "i18n/message_catalog.h"
#include "protocol/codec.h"
#include "protocol/replies.h"
#include "topology/device_info.h"
#include "topology/diagram/diagram_document.h"

#include <QSet>
#include <QStandardItemModel>
#include <optional>
#include <vector>

namespace rw {

const QString DeviceRegistry::kShapeName = QStringLiteral("NewTarnwickLib");

namespace {

// Where a new device is placed until the layout moves it.
constexpr QPointF kNewDevicePosition(40, 60);
constexpr int kMaxIpLineChars = 35;

// Widths of the announcement record's fields: a longer text is cut to them.
constexpr int kTextField = 32;
constexpr int kNumberField = 6;
constexpr int kTabField = 30;

QString cut(const QString &text, int n)
{
    if (text.size() <= n)
        return text;
    // Never keep half of a surrogate pair.
    return text.left(text.at(n - 1).isHighSurrogate() ? n - 1 : n);
}

// The attribute values of an announcement in DeviceInfoKeys() order.
QStringList attributeValues(const DeviceAnnouncement &a)
{
    QStringList v{cut(a.dType, kTextField),   cut(a.ip, kTextField),       cut(a.mask, kTextField),
                  cut(a.gateway, kTextField), cut(a.location, kTextField), cut(a.ringNum, kNumberField)};
    for (const RingEntry &e : a.rings)
        v << cut(e.ringType, kNumberField) << cut(e.ringId, kNumberField) << cut(e.firstPort, kNumberField)
          << cut(e.firstFarPort, kTextField) << cut(e.firstNeighbour, kTextField)
          << cut(e.secondPort, kNumberField) << cut(e.secondFarPort, kTextField)
          << cut(e.secondNeighbour, kTextField);
    v << cut(a.tab, kTabField) << QStringLiteral("0");
    return v;
}

QString ipLine(const QString &ip)
{
    return QStringLiteral("IP:") + ip.left(kMaxIpLineChars);
}

QString macLine(const QString &key)
{
    return QStringLiteral("MAC:") + MacTextFromKey(key);
}

// A stable merge sort that stays well defined when the comparison is not a
// strict weak order (nodes without an address number compare equal to all).
template <typename T, typename Less> void stableMergeSort(std::vector<T> &v, Less less)
{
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
        v.swap(tmp);
    }
}

QStandardItem *readOnlyItem(const QString &text)
{
    auto *item = new QStandardItem(text);
    item->setEditable(false);
    return item;
}

// Replaces a known attribute: the key is removed and added again.
void replaceAttribute(TMyShape *shape, const QString &key, const QString &value)
{
    shape->userData().remove(key);
    shape->userData().add(key, value);
}

} // namespace

DeviceRegistry::DeviceRegistry(DiagramDocument &diagram, QStandardItemModel &tree,
                               const MessageCatalog &catalog, MessageService &messages, AlarmList &alarms,
                               AppHome home, const Clock &clock)
    : m_diagram(diagram), m_tree(tree), m_catalog(catalog), m_messages(messages), m_alarms(alarms),
      m_home(std::move(home)), m_clock(clock)
{
    m_tree.setSortRole(SortPositionRole);
    if (m_tree.invisibleRootItem()->rowCount() == 0)
        m_tree.invisibleRootItem()->appendRow(readOnlyItem(QString()));
    refreshTexts();
}

QStandardItem *DeviceRegistry::rootNode() const
{
    return m_tree.invisibleRootItem()->child(0);
}

void DeviceRegistry::refreshTexts()
{
    m_countPrefix = m_catalog.GetMsgText("N_DeviceNum");
    m_unnamedLabel = m_catalog.GetMsgText("N_Switch");
    showCount();
}

void DeviceRegistry::showCount()
{
    rootNode()->setText(m_countPrefix + QString::number(m_count));
}

TMyShape *DeviceRegistry::FindDevice(const QString &key) const
{
    return m_diagram.findShape(key);
}

TMyGroup *DeviceRegistry::AddDevice(const DeviceAnnouncement &a)
{
    const QString key = cut(a.key, kTextField);
    if (FindDevice(key))
        return nullptr;
    if (m_count >= m_maxDevices) {
        ++m_refused;
        return nullptr;
    }
    const ShapeLibrary::Result lib = m_library.shape(m_home.shapeLibraryFile(), kShapeName);
    if (!lib.ok()) {
        m_messages.plain(m_catalog.GetMsgText("N_LostSysFile"));
        return nullptr;
    }

    const QString name = cut(a.name, kTextField);
    TMyGroup *group = m_diagram.addDeviceGroup(lib.shape, kNewDevicePosition);
    group->setName(key);
    group->setCaption(name);
    const QStringList &keys = DeviceInfoKeys();
    const QStringList values = attributeValues(a);
    TUserData &data = group->userData();
    for (int i = 0; i < keys.size(); ++i)
        data.add(keys.at(i), values.at(i));
    group->setLabelAlignment(Qt::AlignHCenter);

    const QString label = name.isEmpty() ? m_unnamedLabel + QString::number(m_count + 1) : name;
    addNode(key, label, cut(a.ip, kTextField), a.addressNumber, DeviceTypeFromText(a.dType));
    group->setInfoText(label);
    return group;
}

void DeviceRegistry::addNode(const QString &key, const QString &label, const QString &ip,
                             std::optional<quint32> addressNumber, DeviceType type)
{
    ++m_count;
    showCount();
    QStandardItem *node = readOnlyItem(label);
    if (addressNumber)
        node->setData(QVariant::fromValue<uint>(*addressNumber), AddressNumberRole);
    node->setData(key, DeviceKeyRole);
    node->setData(int(type), DeviceTypeRole);
    QStandardItem *ipItem = readOnlyItem(ipLine(ip));
    ipItem->setData(key, DeviceKeyRole);
    QStandardItem *macItem = readOnlyItem(macLine(key));
    macItem->setData(key, DeviceKeyRole);
    node->appendRow(ipItem);
    node->appendRow(macItem);
    rootNode()->appendRow(node);
    if (!m_nodes.contains(key))
        m_nodes.insert(key, node);
}

void DeviceRegistry::clearTree()
{
    m_nodes.clear();
    QStandardItem *root = rootNode();
    root->removeRows(0, root->rowCount());
    m_count = 0;
    m_refused = 0;
    showCount();
}

void DeviceRegistry::ClearDevices()
{
    m_diagram.clear();
    clearTree();
}

int DeviceRegistry::AdoptDrawnDevices()
{
    clearTree();
    for (int i = 0; i < m_diagram.shapeCount(); ++i) {
        const TMyGroup *group = m_diagram.shapeAt(i)->asGroup();
        if (!group)
            continue;
        const QString ip = group->userData().get(device_info::kIp);
        std::optional<quint32> number;
        try {
            number = AddressNumber(ip);
        } catch (const Error &) {
            // No address to sort by: the node keeps its place.
        }
        addNode(group->name(), group->infoText(), ip, number,
                DeviceTypeFromText(group->userData().get(device_info::kType)));
    }
    return int(m_count);
}

QStringList DeviceRegistry::deviceKeys() const
{
    QStringList keys;
    const QStandardItem *root = rootNode();
    keys.reserve(root->rowCount());
    for (int row = 0; row < root->rowCount(); ++row) {
        const QString key = root->child(row)->data(DeviceKeyRole).toString();
        if (!key.isEmpty())
            keys << key;
    }
    return keys;
}

QString DeviceRegistry::attribute(const QString &key, const QString &name) const
{
    const TMyShape *shape = FindDevice(key);
    return shape ? shape->userData().get(name) : QString();
}

QStringList DeviceRegistry::deviceAddresses() const
{
    QStringList out;
    for (const QString &key : deviceKeys())
        out << attribute(key, device_info::kIp);
    return out;
}

QStandardItem *DeviceRegistry::nodeOf(const QString &key) const
{
    return m_nodes.value(key, nullptr);
}

QString DeviceRegistry::keyAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != &m_tree)
        return {};
    return index.data(DeviceKeyRole).toString();
}

void DeviceRegistry::CheckDuplicates()
{
    // The system's default form, whatever the language.
    const QString now = AlarmTimeText(m_clock.now(), QString());
    QSet<QString> seenIp;
    QSet<QString> seenMac;
    const QStandardItem *root = rootNode();
    for (int row = 0; row < root->rowCount(); ++row) {
        const QStandardItem *node = root->child(row);
        // The lines as the tree shows them: the registry keeps them equal to
        // the device's attributes.
        if (const QStandardItem *ip = node->child(0)) {
            const QString text = ip->text().trimmed().toUpper();
            if (seenIp.contains(text))
                m_alarms.AddAlarm(m_catalog.GetMsgText("N_IPRepeat"), text,
                                  m_catalog.GetMsgText("N_IPRepeatWantReset"), now);
            else
                seenIp.insert(text);
        }
        if (const QStandardItem *mac = node->child(1)) {
            const QString text = mac->text().trimmed().toUpper();
            if (seenMac.contains(text))
                m_alarms.AddAlarm(m_catalog.GetMsgText("N_MacRepeat"), text,
                                  m_catalog.GetMsgText("N_MACRepeatWantReset"), now);
            else
                seenMac.insert(text);
        }
    }
}

void DeviceRegistry::SortDeviceNodes()
{
    struct Node
    {
        QStandardItem *item;
        std::optional<qint32> address;
    };
    QStandardItem *root = rootNode();
    std::vector<Node> nodes;
    nodes.reserve(std::size_t(root->rowCount()));
    for (int row = 0; row < root->rowCount(); ++row) {
        QStandardItem *item = root->child(row);
        bool ok = false;
        const uint address = item->data(AddressNumberRole).toUInt(&ok);
        nodes.push_back({item, ok ? std::optional<qint32>(qint32(address)) : std::nullopt});
    }
    stableMergeSort(nodes, [](const Node &a, const Node &b) {
        return a.address && b.address && *a.address < *b.address;
    });
    // The order is decided here; the model only moves the rows, which keeps
    // every item (and its children) in place and their indexes valid.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        nodes[i].item->setData(int(i), SortPositionRole);
    root->sortChildren(0, Qt::AscendingOrder);
}

void DeviceRegistry::setNetwork(const QString &key, const QString &ip, const QString &mask,
                                const QString &gateway)
{
    setAddress(key, ip);
    if (TMyShape *shape = FindDevice(key)) {
        replaceAttribute(shape, device_info::kMask, mask);
        replaceAttribute(shape, device_info::kGateway, gateway);
    }
}

void DeviceRegistry::setAddress(const QString &key, const QString &ip)
{
    if (QStandardItem *node = nodeOf(key))
        node->child(0)->setText(QStringLiteral("IP:") + ip);
    if (TMyShape *shape = FindDevice(key))
        replaceAttribute(shape, device_info::kIp, ip);
}

void DeviceRegistry::setNameAndNumber(const QString &key, const QString &name, const QString &number)
{
    if (TMyShape *shape = FindDevice(key)) {
        shape->setInfoText(name);
        replaceAttribute(shape, device_info::kLocation, number);
    }
    if (QStandardItem *node = nodeOf(key))
        node->setText(name);
}

bool DeviceRegistry::markFound(const QString &key, const QString &firstNeighbour, const QString &secondNeighbour)
{
    TMyShape *shape = FindDevice(key);
    TMyGroup *group = shape ? shape->asGroup() : nullptr;
    if (!group || group->userData().get(device_info::kLost) != QLatin1String("1"))
        return false;
    TUserData &data = group->userData();
    data.set(device_info::kLost, QStringLiteral("0"));
    data.add(portKeys(slotPortLetter(1, 0)).device, firstNeighbour);
    data.add(portKeys(slotPortLetter(1, 1)).device, secondNeighbour);
    if (TMyImage *image = group->image())
        image->setBrightness(0);
    return true;
}

} // namespace rw
