#pragma once

#include "devices/device.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace rw {

class MessageCatalog;
struct DeviceAnnouncement;

// The devices the console knows: records in discovery order, with indexes by
// key and by address. It knows no diagram, shape library or alarm list: the
// tree is a model over it (DeviceTreeModel), the diagram is drawn from it,
// and it tells its listeners what changed.
//
// "Listed" devices are the ones found (or loaded): they have a tree node and
// are counted. A saved device that did not answer is kept unlisted, so that
// the diagram can show it dimmed and a status report can bring it back.
class DeviceRegistry : public QObject
{
    Q_OBJECT
public:
    explicit DeviceRegistry(const MessageCatalog &catalog, QObject *parent = nullptr);

    // Adds the announced device unless one with its key is known. Texts
    // longer than the announcement record's fields are cut to them. Returns
    // the new record, or null when nothing was added (already known, or the
    // registry holds maxDevices() listed devices already: counted in
    // refusedDevices()).
    const Device *AddDevice(const DeviceAnnouncement &announcement);
    // The same for a record made already (a decoded datagram, a loaded
    // file); its label is given here: the name, or N_Switch followed by the
    // device's ordinal when the name is empty.
    const Device *AddDevice(Device device);
    // A saved device that did not answer: unlisted, kept as given (its label
    // too). Null when a device of that key is known.
    const Device *AddLostDevice(Device device);
    // Replaces every device by the devices of a loaded drawing, in its order,
    // all listed, labels as given. Returns how many.
    int AdoptDevices(std::vector<Device> devices);
    // Forgets every device; the count goes back to 0.
    void ClearDevices();

    // How many devices one search (from one ClearDevices to the next) may
    // add; announcements of further new devices are refused and counted.
    void setMaxDevices(int max) { m_maxDevices = max; }
    int maxDevices() const { return m_maxDevices; }
    int refusedDevices() const { return m_refused; }

    // --- finding ---
    const Device *FindDevice(const QString &key) const;
    const Device *FindByMac(quint64 mac) const;
    // Records, lost ones included, in the order they were added.
    int size() const { return int(m_devices.size()); }
    const Device &at(int row) const { return m_devices[std::size_t(row)]; }
    int rowOf(const QString &key) const;
    // The listed devices: how many, and their rows in tree order.
    int DeviceCount() const { return int(m_tree.size()); }
    const std::vector<int> &treeOrder() const { return m_tree; }
    // Position of a listed row in the tree order; -1 for an unlisted one.
    int treePositionOf(int row) const;
    // Device keys in tree order.
    QStringList deviceKeys() const;
    // The "IP" of every listed device, in tree order.
    QStringList deviceAddresses() const;
    // Rows of the devices with this address, in the order they were added.
    QList<int> rowsWithAddress(const QString &ip) const;
    // An attribute of a device as its text (devices/device_info.h); empty for
    // an unknown device or key.
    QString attribute(const QString &key, const QString &name) const;

    // --- after a search ---
    // One repeat of an address or a MAC among the listed devices, in tree
    // order: a value that occurs k times gives k - 1 repeats. The line is
    // the tree's ("IP:..." / "MAC:..."), trimmed and upper-cased.
    struct Repeat
    {
        enum class Kind { Ip, Mac };
        Kind kind;
        QString line;
        bool operator==(const Repeat &) const = default;
    };
    QList<Repeat> CheckDuplicates() const;
    // Orders the listed devices by address number, compared as signed 32-bit
    // numbers; devices without one compare equal to all. Stable.
    void SortDeviceNodes();

    // --- the updates acknowledgements and reports make ---
    // New address, mask and gateway (set-network acknowledgement).
    void setNetwork(const QString &key, const QString &ip, const QString &mask, const QString &gateway);
    // New address only (batch address acknowledgement).
    void setAddress(const QString &key, const QString &ip);
    // New name and number: label and "Location".
    void setNameAndNumber(const QString &key, const QString &name, const QString &number);
    // A lost device reported in again: not lost any more, the neighbours of
    // its first ring slot added (they stay when present). False when the
    // device is unknown or was not lost.
    bool markFound(const QString &key, const QString &firstNeighbour, const QString &secondNeighbour);

    // Reads the label of an unnamed device (N_Switch) once more for the
    // current language; devices labelled before keep theirs.
    void refreshTexts();

Q_SIGNALS:
    void added(int row);
    void changed(int row);
    // Around ClearDevices and AdoptDevices: every row goes.
    void aboutToReset();
    void reset();
    // After ClearDevices only: a search starts over (the diagram empties too).
    void cleared();
    // Around SortDeviceNodes.
    void aboutToReorder();
    void reordered();

private:
    const Device *append(Device &&device);
    void index(int row);
    void forgetAll();
    Device *mutableDevice(const QString &key);
    QString intern(const QString &text);

    const MessageCatalog &m_catalog;
    std::vector<Device> m_devices;
    std::vector<int> m_tree;      // listed rows in tree order
    std::vector<int> m_treePos;   // row -> position in m_tree, -1 unlisted
    QHash<quint64, int> m_byMac;  // canonical keys
    QHash<QString, int> m_byKey;  // any other key
    QMultiHash<QString, int> m_byAddress;
    QSet<QString> m_texts; // equal texts kept once (masks, gateways)
    int m_maxDevices = 50000;
    int m_refused = 0;
    QString m_unnamedLabel; // N_Switch
};

} // namespace rw
