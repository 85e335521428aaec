#pragma once

#include "common/app_home.h"
#include "common/device_type.h"
#include "topology/diagram/shape_library.h"

#include <QHash>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <optional>

class QStandardItem;
class QStandardItemModel;

namespace rw {

class AlarmList;
class Clock;
class DiagramDocument;
class MessageCatalog;
class MessageService;
class TMyGroup;
class TMyShape;
struct DeviceAnnouncement;

// The set of known devices. A device is the device group of the diagram
// named by its device key and carrying the device's attributes (TDeviceInfo,
// see topology/device_info.h) as user data. The device tree only shows them:
// a root "设备数量：<n>" with one node per device (its label) and under it
// "IP:..." and "MAC:..". Every device node and both of its lines carry the
// device key in DeviceKeyRole, so nothing ever reads a row's text to find a
// device: ask the registry.
class DeviceRegistry
{
public:
    // The library shape every device is drawn with.
    static const QString kShapeName; // "NewTarnwickLib"

    // Item data of the device tree.
    enum Role {
        AddressNumberRole = Qt::UserRole,   // device node: the address as a number (uint)
        DeviceKeyRole = Qt::UserRole + 1,   // device node and its lines: the device key
        DeviceTypeRole = Qt::UserRole + 2,  // device node: int(DeviceType)
        SortPositionRole = Qt::UserRole + 3 // device node: its place after SortDeviceNodes
    };

    // The tree model may be empty (the root node is made) or hold the root
    // node already. Everything passed by reference must outlive the registry.
    DeviceRegistry(DiagramDocument &diagram, QStandardItemModel &tree, const MessageCatalog &catalog,
                   MessageService &messages, AlarmList &alarms, AppHome home, const Clock &clock);

    // Adds the announced device unless a shape with its key exists. Texts
    // longer than the announcement record's fields are cut to them (32
    // characters, the ring and port numbers 6, tab 30). Returns the new
    // device group, or null when nothing was added (already known, the
    // registry holds maxDevices() already (counted in refusedDevices()), or
    // the shape library is missing or invalid: N_LostSysFile is shown).
    TMyGroup *AddDevice(const DeviceAnnouncement &announcement);
    // How many devices one search (from one ClearDevices to the next) may
    // add; announcements of further new devices are refused and counted.
    void setMaxDevices(int max) { m_maxDevices = max; }
    int maxDevices() const { return m_maxDevices; }
    int refusedDevices() const { return m_refused; }
    // The first shape of the diagram (in index order) named exactly key.
    TMyShape *FindDevice(const QString &key) const;
    // Empties the diagram and the tree; the root reads "设备数量：0".
    void ClearDevices();
    // After a drawing file was loaded into the diagram: empties the tree and
    // gives every device group of the diagram, in index order, a device node
    // (its label the shape's info text, "IP:" its "IP", "MAC:" the digits of
    // its name in pairs). Returns how many.
    int AdoptDrawnDevices();
    // The number of devices added since the last ClearDevices.
    int DeviceCount() const { return int(m_count); }
    // Raises one N_IPRepeat / N_MacRepeat alarm row for every repeat of a
    // device's "IP:" / "MAC:" line, in tree order.
    void CheckDuplicates();
    // Orders the device nodes (with their lines) by address number, compared
    // as signed 32-bit numbers; the order is stable. Items stay where they
    // are in the model, so indexes of the lines stay valid.
    void SortDeviceNodes();

    // --- the devices as data ---
    // Device keys in tree order.
    QStringList deviceKeys() const;
    // The device node of a key; null for an unknown key.
    QStandardItem *nodeOf(const QString &key) const;
    // An attribute of a device (TDeviceInfo); empty for an unknown device or key.
    QString attribute(const QString &key, const QString &name) const;
    // The "IP" of every device, in tree order.
    QStringList deviceAddresses() const;
    // The device a tree index stands for: its node or one of its lines.
    // Empty for the root, an invalid index or another model's index.
    QString keyAt(const QModelIndex &index) const;

    // --- the updates acknowledgements and reports make ---
    // New address, mask and gateway (set-network acknowledgement).
    void setNetwork(const QString &key, const QString &ip, const QString &mask, const QString &gateway);
    // New address only (batch address acknowledgement).
    void setAddress(const QString &key, const QString &ip);
    // New name and number: label, tree node and "Location".
    void setNameAndNumber(const QString &key, const QString &name, const QString &number);
    // A lost device reported in again: "Lost" 0, the neighbours of its first
    // ring slot added (they stay when present), its picture at full
    // brightness. False when the device is unknown or was not lost.
    bool markFound(const QString &key, const QString &firstNeighbour, const QString &secondNeighbour);

    // Reads the texts the tree shows (the root's prefix, the label of an
    // unnamed device) once more for the current language and rewrites the
    // root. The registry keeps them between language changes.
    void refreshTexts();

    QStandardItem *rootNode() const;
    QStandardItemModel &treeModel() const { return m_tree; }
    DiagramDocument &diagram() const { return m_diagram; }
    const MessageCatalog &catalog() const { return m_catalog; }
    MessageService &messages() const { return m_messages; }
    // The library cache: other units that draw device shapes share it.
    ShapeLibrary &shapeLibrary() { return m_library; }

private:
    void showCount();
    // A device node with its "IP:" and "MAC:" lines at the end of the tree.
    void addNode(const QString &key, const QString &label, const QString &ip, std::optional<quint32> addressNumber,
                 DeviceType type);
    // Empties the tree; the root reads "设备数量：0".
    void clearTree();

    DiagramDocument &m_diagram;
    QStandardItemModel &m_tree;
    const MessageCatalog &m_catalog;
    MessageService &m_messages;
    AlarmList &m_alarms;
    AppHome m_home;
    const Clock &m_clock;
    ShapeLibrary m_library;
    QHash<QString, QStandardItem *> m_nodes; // device key -> device node
    qint64 m_count = 0;
    int m_maxDevices = 50000;
    int m_refused = 0;
    QString m_countPrefix; // N_DeviceNum
    QString m_unnamedLabel; // N_Switch
};

} // namespace rw
