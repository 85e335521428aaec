#pragma once

#include "common/app_home.h"
#include "devices/announcement.h"
#include "topology/diagram/shape_library.h"

#include <QString>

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

// The set of known devices: the device groups of the diagram, named by their
// device key and carrying the device's attributes (TDeviceInfo) as user data,
// mirrored by the device tree: a root "设备数量：<n>" with one node per device
// (label, address number as Qt::UserRole data) and under it "IP:..." and
// "MAC:..".
class DeviceRegistry
{
public:
    // The library shape every device is drawn with.
    static const QString kShapeName; // "NewTarnwickLib"

    // The tree model may be empty (the root node is made) or hold the root
    // node already. Everything passed by reference must outlive the registry.
    DeviceRegistry(DiagramDocument &diagram, QStandardItemModel &tree, const MessageCatalog &catalog,
                   MessageService &messages, AlarmList &alarms, AppHome home, const Clock &clock);

    // Adds the announced device unless a shape with its key exists. Returns
    // the new device group, or null when nothing was added (already known, or
    // the shape library is missing or invalid: N_LostSysFile is shown).
    // Throws ConvertError when the root text's number part is not an integer.
    TMyGroup *AddDevice(const AnnouncementRecord &record);
    // The first shape of the diagram (in index order) named exactly key.
    TMyShape *FindDevice(const QString &key) const;
    // Empties the diagram and the tree; the root reads "设备数量：0".
    void ClearDevices();
    // The number after the prefix in the root text; throws ConvertError when
    // it is not an integer.
    int DeviceCount() const;
    // Raises one N_IPRepeat / N_MacRepeat alarm row for every repeat of an
    // "IP:" / "MAC:" line among the device nodes, in tree order.
    void CheckDuplicates();
    // Orders the device nodes (with their children) by address number,
    // compared as signed 32-bit numbers; the order is stable.
    void SortDeviceNodes();

    QStandardItem *rootNode() const;
    QStandardItemModel &treeModel() const { return m_tree; }
    DiagramDocument &diagram() const { return m_diagram; }
    const MessageCatalog &catalog() const { return m_catalog; }
    MessageService &messages() const { return m_messages; }
    // The attribute keys in the order AddDevice adds them.
    static const QStringList &attributeKeys();
    // The library cache: other units that draw device shapes share it.
    ShapeLibrary &shapeLibrary() { return m_library; }

private:
    QString rootPrefix() const;
    int readCount() const;
    void setRootCount(qint64 count);

    DiagramDocument &m_diagram;
    QStandardItemModel &m_tree;
    const MessageCatalog &m_catalog;
    MessageService &m_messages;
    AlarmList &m_alarms;
    AppHome m_home;
    const Clock &m_clock;
    ShapeLibrary m_library;
};

} // namespace rw
