#pragma once

#include <QString>

namespace rw {

class DeviceRegistry;
class DiagramDocument;

// Drawing files (*.TWK) and the device records: a drawing keeps each device
// group's attributes with it, the console keeps them in the registry.

// Turns the device groups of a diagram just read from a drawing into the
// registry's records, in index order (key = the group's name, name = its
// caption, label = its info text, the attributes from its user data, which
// the group then no longer carries). Every device is listed. Returns how many.
int AdoptDrawnDevices(DeviceRegistry &registry, DiagramDocument &diagram);

// Reads a drawing: its shapes replace the diagram, its devices the
// registry's. On a fault the diagram and the registry are left empty and
// the reason is returned in error.
bool LoadDrawing(const QString &fileName, DeviceRegistry &registry, DiagramDocument &diagram,
                 QString *error = nullptr);

// Writes the diagram as a drawing, each device group with its record's
// attributes. Replaces the file atomically.
bool SaveDrawing(const DeviceRegistry &registry, const DiagramDocument &diagram, const QString &fileName,
                 QString *error = nullptr);

} // namespace rw
