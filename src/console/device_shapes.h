#pragma once

#include "common/app_home.h"
#include "topology/diagram/shape_library.h"

#include <QObject>
#include <QString>

namespace rw {

class DeviceRegistry;
class DiagramDocument;
class MessageCatalog;
class MessageService;
class TMyGroup;

// The device shapes of the diagram, drawn from the registry's records. A
// shape is named by its device key and carries its label; everything else
// about the device is looked up in the registry. When the registry starts
// over (a search), the diagram empties; when a record changes, its shape
// follows (label, dimmed while lost).
class DeviceShapes : public QObject
{
    Q_OBJECT
public:
    // The library shape every device is drawn with.
    static const QString kShapeName; // "NewTarnwickLib"

    DeviceShapes(DeviceRegistry &registry, DiagramDocument &diagram, const MessageCatalog &catalog,
                 MessageService &messages, AppHome home, QObject *parent = nullptr);

    // Draws every device that has no shape yet, in the registry's order, at
    // (40, 60) until the layout moves it. False, with nothing drawn, when the
    // shape library file is missing or invalid: N_LostSysFile is shown (once
    // per call) and the devices stay known without a drawing.
    bool DrawDevices();
    // Draws one device (a registry row) unless it has a shape; its shape, or
    // null when the library is missing or invalid (N_LostSysFile shown).
    TMyGroup *DrawDevice(int row);
    // The shape of a device; null when it has none.
    TMyGroup *shapeOf(const QString &key) const;

    // The library cache: other units that draw device shapes share it.
    ShapeLibrary &library() { return m_library; }
    QString libraryFile() const { return m_home.shapeLibraryFile(); }

private:
    void deviceChanged(int row);
    void follow(TMyGroup *group, int row);
    TMyGroup *draw(const std::shared_ptr<const LibraryShape> &library, int row);

    DeviceRegistry &m_registry;
    DiagramDocument &m_diagram;
    const MessageCatalog &m_catalog;
    MessageService &m_messages;
    AppHome m_home;
    ShapeLibrary m_library;
};

} // namespace rw
