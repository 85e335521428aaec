#pragma once

#include <QAbstractItemModel>
#include <QString>

namespace rw {

class DeviceRegistry;
class MessageCatalog;

// The device tree (TreeView1) as a model over the registry: one root row
// "设备数量：<n>", under it one row per listed device in the registry's tree
// order (its label), and under each device its "IP:..." and "MAC:..." lines.
// Rows are made from the records when a view asks; nothing is copied.
// Every device row and both of its lines carry the device key in
// DeviceKeyRole, so nothing ever reads a row's text to find a device.
class DeviceTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role {
        AddressNumberRole = Qt::UserRole, // device row: the address as a number (uint)
        DeviceKeyRole = Qt::UserRole + 1, // device row and its lines: the device key
        DeviceTypeRole = Qt::UserRole + 2 // device row: int(DeviceType)
    };

    DeviceTreeModel(const DeviceRegistry &registry, const MessageCatalog &catalog, QObject *parent = nullptr);

    // The root row.
    QModelIndex rootIndex() const { return index(0, 0); }
    // The row of a listed device; invalid for any other key.
    QModelIndex indexOfKey(const QString &key) const;
    // The device a row stands for: its own row or one of its lines. Empty
    // for the root, an invalid index or another model's index.
    QString keyAt(const QModelIndex &index) const;
    // The root's text: the prefix (N_DeviceNum) and the count.
    QString rootText() const;
    // Reads the root's prefix once more for the current language.
    void refreshTexts();

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void deviceAdded(int row);
    void deviceChanged(int row);
    void beforeReorder();
    void afterReorder();
    void rootChanged();

    const DeviceRegistry &m_registry;
    const MessageCatalog &m_catalog;
    QString m_countPrefix;
    int m_shown = 0; // device rows the views have been told about
    QModelIndexList m_persistent;
    QList<int> m_persistentRows; // registry rows of the persistent device rows
};

} // namespace rw
