#pragma once

#include "common/app_home.h"

#include <QString>

namespace rw {

class DeviceRegistry;
class DeviceShapes;
class DiagramDocument;

// The saved arrangement of the device shapes (sys/DevicePosition.dat, see
// topology/files/arrangement_file.h): written from the diagram on the
// operator's word, put back after every search whose devices it covers.
class Arrangements
{
public:
    Arrangements(DeviceRegistry &registry, DeviceShapes &shapes, DiagramDocument &diagram, AppHome home);

    QString fileName() const { return m_home.sysFile(QStringLiteral("DevicePosition.dat")); }
    bool exists() const;

    // One record per device in tree order with its name, attributes and
    // its shape's top-left corner, after the current zoom; a device without
    // a shape is skipped. The file is replaced atomically. Throws
    // FileWriteError when it cannot be written.
    void SaveArrangement();

    // Moves the devices to their saved places when the file covers every
    // device now in the tree, draws the saved devices that were not found as
    // lost shapes (no tree node) and sets the saved zoom; true then. False,
    // with nothing changed, when there is no file, it is short, too large or
    // does not cover the devices found (the automatic arrangement runs then).
    bool ApplyArrangement();

    // Deletes the file; false when it could not be deleted.
    bool DeleteArrangement();

private:
    DeviceRegistry &m_registry;
    DeviceShapes &m_shapes;
    DiagramDocument &m_diagram;
    AppHome m_home;
};

} // namespace rw
