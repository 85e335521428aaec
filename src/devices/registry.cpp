#include "devices/registry.h"

#include "alarms/alarm_list.h"
#include "common/errors.h"
#include "common/services.h"
#include "i18n/message_catalog.h"
#include "topology/diagram/diagram_document.h"

#include <QLocale>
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
constexpr int kRootNumberChars = 10;

// "MAC0011223344AB" -> "MAC:00-11-22-33-44-AB"
QString treeMacLine(const QString &deviceKey)
{
    const QString digits = deviceKey.mid(3, 12);
    QStringList pairs;
    for (int i = 0; i < 6; ++i)
        pairs << digits.mid(2 * i, 2);
    return QStringLiteral("MAC:") + pairs.join(QLatin1Char('-'));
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

} // namespace

const QStringList &DeviceRegistry::attributeKeys()
{
    static const QStringList keys = [] {
        QStringList k{QStringLiteral("D_Type"),      QStringLiteral("IP"),
                      QStringLiteral("SubNet_Mask"), QStringLiteral("Default_GateWay"),
                      QStringLiteral("Location"),    QStringLiteral("RingNum")};
        for (int n = 1; n <= AnnouncementRecord::kRingEntries; ++n) {
            k << QStringLiteral("RTp%1").arg(n) << QStringLiteral("Rid%1").arg(n);
            for (const QChar port : {QChar(u'A' + 2 * (n - 1)), QChar(u'A' + 2 * (n - 1) + 1)})
                k << QString(port) + QStringLiteral("_Port") << QString(port) + QStringLiteral("His_Port")
                  << QString(port) + QStringLiteral("_Device");
        }
        k << QStringLiteral("tab") << QStringLiteral("Lost");
        return k;
    }();
    return keys;
}

DeviceRegistry::DeviceRegistry(DiagramDocument &diagram, QStandardItemModel &tree,
                               const MessageCatalog &catalog, MessageService &messages, AlarmList &alarms,
                               AppHome home, const Clock &clock)
    : m_diagram(diagram), m_tree(tree), m_catalog(catalog), m_messages(messages), m_alarms(alarms),
      m_home(std::move(home)), m_clock(clock)
{
    if (m_tree.invisibleRootItem()->rowCount() == 0)
        m_tree.invisibleRootItem()->appendRow(readOnlyItem(rootPrefix() + QLatin1Char('0')));
}

QStandardItem *DeviceRegistry::rootNode() const
{
    return m_tree.invisibleRootItem()->child(0);
}

QString DeviceRegistry::rootPrefix() const
{
    return m_catalog.GetMsgText("N_DeviceNum");
}

int DeviceRegistry::readCount() const
{
    const QString number = rootNode()->text().mid(rootPrefix().size(), kRootNumberChars);
    bool ok = false;
    const int n = number.toInt(&ok, 10);
    if (!ok)
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(number));
    return n;
}

void DeviceRegistry::setRootCount(qint64 count)
{
    rootNode()->setText(rootPrefix() + QString::number(count));
}

int DeviceRegistry::DeviceCount() const
{
    return readCount();
}

TMyShape *DeviceRegistry::FindDevice(const QString &key) const
{
    return m_diagram.findShape(key);
}

TMyGroup *DeviceRegistry::AddDevice(const AnnouncementRecord &r)
{
    if (FindDevice(r.deviceKey))
        return nullptr;
    const ShapeLibrary::Result lib = m_library.shape(m_home.shapeLibraryFile(), kShapeName);
    if (!lib.ok()) {
        m_messages.plain(m_catalog.GetMsgText("N_LostSysFile"));
        return nullptr;
    }
    // Read the count before touching anything, so that a bad root text leaves
    // no device behind without its tree node.
    const qint64 n = readCount();

    TMyGroup *group = m_diagram.addDeviceGroup(lib.shape, kNewDevicePosition);
    group->setName(r.deviceKey);
    group->setCaption(r.name);

    const QStringList &keys = attributeKeys();
    QStringList values{r.dType, r.ip, r.subnetMask, r.gateway, r.location, r.ringNum};
    for (const AnnouncedRingEntry &e : r.entries)
        values << e.rtp << e.rid << e.firstPort << e.firstHisPort << e.firstDevice << e.secondPort
               << e.secondHisPort << e.secondDevice;
    values << r.tab << QStringLiteral("0");
    TUserData &data = group->userData();
    for (int i = 0; i < keys.size(); ++i)
        data.add(keys.at(i), values.at(i));

    group->setLabelAlignment(Qt::AlignHCenter);
    group->setInfoText(r.deviceKey);

    setRootCount(n + 1);
    const QString label =
        r.name.text().isEmpty() ? m_catalog.GetMsgText("N_Switch") + QString::number(n + 1) : r.name.text();
    QStandardItem *node = readOnlyItem(label);
    node->setData(QVariant::fromValue<uint>(r.addressNumber), Qt::UserRole);
    node->appendRow(readOnlyItem(QStringLiteral("IP:") + r.ip.text().left(kMaxIpLineChars)));
    node->appendRow(readOnlyItem(treeMacLine(r.deviceKey)));
    rootNode()->appendRow(node);
    group->setInfoText(label);
    return group;
}

void DeviceRegistry::ClearDevices()
{
    m_diagram.clear();
    QStandardItem *root = rootNode();
    root->removeRows(0, root->rowCount());
    setRootCount(0);
}

void DeviceRegistry::CheckDuplicates()
{
    // The system's default form, whatever the language.
    const QString now = AlarmTimeText(m_clock.now(), QString());
    QSet<QString> seenIp;
    QSet<QString> seenMac;
    QStandardItem *root = rootNode();
    for (int row = 0; row < root->rowCount(); ++row) {
        QStandardItem *node = root->child(row);
        if (QStandardItem *ip = node->child(0)) {
            const QString text = ip->text().trimmed().toUpper();
            if (seenIp.contains(text))
                m_alarms.AddAlarm(m_catalog.GetMsgText("N_IPRepeat"), text,
                                  m_catalog.GetMsgText("N_IPRepeatWantReset"), now);
            else
                seenIp.insert(text);
        }
        if (QStandardItem *mac = node->child(1)) {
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
    // Taking rows from the end keeps every take O(1).
    for (int row = root->rowCount() - 1; row >= 0; --row) {
        QStandardItem *item = root->takeRow(row).value(0);
        const QVariant v = item->data(Qt::UserRole);
        bool ok = false;
        const uint address = v.toUInt(&ok);
        nodes.push_back({item, ok ? std::optional<qint32>(qint32(address)) : std::nullopt});
    }
    std::reverse(nodes.begin(), nodes.end());
    stableMergeSort(nodes, [](const Node &a, const Node &b) {
        return a.address && b.address && *a.address < *b.address;
    });
    QList<QStandardItem *> rows;
    rows.reserve(qsizetype(nodes.size()));
    for (const Node &node : nodes)
        rows.append(node.item);
    root->appendRows(rows);
}

} // namespace rw
