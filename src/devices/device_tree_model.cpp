/*
 * Presents the device registry as a three-level Qt tree: one root row showing a catalog prefix
 * plus the device count, one row per listed device in the registry's tree order, and two line rows
 * under each device. An index holds no pointer. Its internal id packs the device's registry row
 * and its kind, so index, parent and data rebuild everything from the registry when asked. The
 * constructor connects the registry's add, change, reset and reorder signals to the matching model
 * notifications. m_shown counts the device rows already announced, and rowCount follows it rather
 * than the registry.
 */
#include "devices/device_tree_model.h"

#include "devices/registry.h"
#include "i18n/message_catalog.h"

namespace rw {

namespace {

// Internal ids: 0 the root; a device row or one of its lines keeps the
// device's registry row (which stays valid until the registry is emptied)
// and what it is in the low bits.
enum Kind : quintptr { RootKind = 0, DeviceKind = 1, LineKind = 2 };

// Packs registry row + 1 above two kind bits, so no device or line id is ever 0, which is kept for
// the root. For example, row 0 as a device gives (1 << 2) | 1 = 5, and row 3 as a line gives (4 <<
// 2) | 2 = 18.
quintptr idOf(int registryRow, Kind kind)
{
    return (quintptr(registryRow + 1) << 2) | kind;
}

Kind kindOf(const QModelIndex &index)
{
    // The low two bits hold the kind: 18 & 3 = 2 gives LineKind.
    return Kind(index.internalId() & 3);
}

int registryRowOf(const QModelIndex &index)
{
    // Undoes idOf: 18 >> 2 = 4, minus 1 gives row 3. The root's id 0 yields -1.
    return int(index.internalId() >> 2) - 1;
}

} // namespace

DeviceTreeModel::DeviceTreeModel(const DeviceRegistry &registry, const MessageCatalog &catalog, QObject *parent)
    : QAbstractItemModel(parent), m_registry(registry), m_catalog(catalog), m_shown(registry.DeviceCount())
{
    // Caches the prefix and emits dataChanged for the root before any view is attached.
    refreshTexts();
    connect(&registry, &DeviceRegistry::added, this, &DeviceTreeModel::deviceAdded);
    connect(&registry, &DeviceRegistry::changed, this, &DeviceTreeModel::deviceChanged);
    // aboutToReset and reset bracket the registry's emptying, so views drop every index before the
    // registry rows packed in their ids stop being valid.
    connect(&registry, &DeviceRegistry::aboutToReset, this, [this] { beginResetModel(); });
    connect(&registry, &DeviceRegistry::reset, this, [this] {
        // m_shown is re-read only here and in deviceAdded, so devices adopted in one go all appear
        // at the reset.
        m_shown = m_registry.DeviceCount();
        endResetModel();
    });
    connect(&registry, &DeviceRegistry::aboutToReorder, this, &DeviceTreeModel::beforeReorder);
    connect(&registry, &DeviceRegistry::reordered, this, &DeviceTreeModel::afterReorder);
}

void DeviceTreeModel::refreshTexts()
{
    m_countPrefix = m_catalog.GetMsgText("N_DeviceNum");
    rootChanged();
}

QString DeviceTreeModel::rootText() const
{
    // The count comes from the registry each time, while the prefix is the cached catalog text.
    return m_countPrefix + QString::number(m_registry.DeviceCount());
}

void DeviceTreeModel::rootChanged()
{
    const QModelIndex root = rootIndex();
    Q_EMIT dataChanged(root, root, {Qt::DisplayRole});
}

void DeviceTreeModel::deviceAdded(int row)
{
    // Devices added through AddLostDevice have no tree position, so they get no row and m_shown
    // stays as it is.
    if (m_registry.treePositionOf(row) < 0)
        return; // unlisted: no row
    // The row is inserted at m_shown, the end of the device rows. This matches the registry's
    // index, which appends each newly listed device to the end of its tree order.
    beginInsertRows(rootIndex(), m_shown, m_shown);
    ++m_shown;
    endInsertRows();
    // The root text includes the count, so every listed addition changes it.
    rootChanged();
}

void DeviceTreeModel::deviceChanged(int row)
{
    const int pos = m_registry.treePositionOf(row);
    // Rows the views have not been told about, and unlisted devices, produce no notification.
    if (pos < 0 || pos >= m_shown)
        return;
    const QModelIndex node = createIndex(pos, 0, idOf(row, DeviceKind));
    Q_EMIT dataChanged(node, node);
    // The IP line (row 0 under the device) is refreshed too, since setAddress and setNetwork
    // change the address it shows.
    const QModelIndex ip = createIndex(0, 0, idOf(row, LineKind));
    Q_EMIT dataChanged(ip, ip);
}

void DeviceTreeModel::beforeReorder()
{
    // VerticalSortHint tells views that only the order of the root's children changes, not their
    // number.
    Q_EMIT layoutAboutToBeChanged({rootIndex()}, QAbstractItemModel::VerticalSortHint);
    m_persistent.clear();
    m_persistentRows.clear();
    // Only device rows move in a reorder. For each persistent device index, the registry row is
    // saved, because its id keeps naming the same device while its row number is about to go
    // stale.
    for (const QModelIndex &i : persistentIndexList()) {
        if (kindOf(i) != DeviceKind)
            continue; // the root and the lines keep their rows
        m_persistent << i;
        m_persistentRows << registryRowOf(i);
    }
}

void DeviceTreeModel::afterReorder()
{
    QModelIndexList to;
    to.reserve(m_persistent.size());
    for (int i = 0; i < m_persistent.size(); ++i) {
        const int row = m_persistentRows.at(i);
        // The new row number comes from the registry's rebuilt tree positions; the id, and so the
        // device, stays the same.
        to << createIndex(m_registry.treePositionOf(row), m_persistent.at(i).column(), idOf(row, DeviceKind));
    }
    changePersistentIndexList(m_persistent, to);
    m_persistent.clear();
    m_persistentRows.clear();
    Q_EMIT layoutChanged({rootIndex()}, QAbstractItemModel::VerticalSortHint);
}

QModelIndex DeviceTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // The model has a single column; negative rows are rejected.
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row == 0 ? createIndex(0, 0, quintptr(RootKind)) : QModelIndex();
    if (parent.model() != this)
        return {};
    switch (kindOf(parent)) {
    case RootKind:
        if (row >= m_shown)
            return {};
        // Row n under the root is the nth entry of the registry's tree order, and only rows below
        // m_shown exist.
        return createIndex(row, 0, idOf(m_registry.treeOrder()[std::size_t(row)], DeviceKind));
    case DeviceKind:
        // Both lines carry their device's registry row in the id; their row number (0 IP, 1 MAC)
        // tells them apart.
        return row < 2 ? createIndex(row, 0, idOf(registryRowOf(parent), LineKind)) : QModelIndex();
    default:
        return {};
    }
}

QModelIndex DeviceTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.model() != this)
        return {};
    switch (kindOf(child)) {
    case DeviceKind:
        return rootIndex();
    case LineKind: {
        const int row = registryRowOf(child);
        // A line's parent row is the device's current tree position, so it stays correct after a
        // reorder.
        return createIndex(m_registry.treePositionOf(row), 0, idOf(row, DeviceKind));
    }
    default:
        return {};
    }
}

int DeviceTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return 1;
    if (parent.model() != this || parent.column() != 0)
        return 0;
    switch (kindOf(parent)) {
    case RootKind:
        return m_shown;
    case DeviceKind:
        return 2;
    default:
        return 0;
    }
}

int DeviceTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

Qt::ItemFlags DeviceTreeModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant DeviceTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this)
        return {};
    const Kind kind = kindOf(index);
    if (kind == RootKind)
        return role == Qt::DisplayRole ? QVariant(rootText()) : QVariant();
    const int row = registryRowOf(index);
    // Rejects an id whose registry row no longer exists.
    if (row < 0 || row >= m_registry.size())
        return {};
    const Device &d = m_registry.at(row);
    switch (role) {
    case Qt::DisplayRole:
        if (kind == DeviceKind)
            return d.label;
        // A line's row number picks its text: 0 the IP line, 1 the MAC line.
        return index.row() == 0 ? DeviceIpLine(d) : DeviceMacLine(d);
    case DeviceKeyRole:
        return d.key;
    case AddressNumberRole:
        // The number is optional; a device without one gives an invalid QVariant.
        if (kind == DeviceKind && d.addressNumber)
            return QVariant::fromValue<uint>(*d.addressNumber);
        return {};
    case DeviceTypeRole:
        return kind == DeviceKind ? QVariant(int(d.type())) : QVariant();
    default:
        return {};
    }
}

QModelIndex DeviceTreeModel::indexOfKey(const QString &key) const
{
    // An unknown key gives row -1, which treePositionOf maps to -1, so the result is invalid.
    const int row = m_registry.rowOf(key);
    const int pos = m_registry.treePositionOf(row);
    if (pos < 0 || pos >= m_shown)
        return {};
    return createIndex(pos, 0, idOf(row, DeviceKind));
}

QString DeviceTreeModel::keyAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this || kindOf(index) == RootKind)
        return {};
    // Goes through data, so a line row resolves to its device's key as well.
    return index.data(DeviceKeyRole).toString();
}

} // namespace rw
