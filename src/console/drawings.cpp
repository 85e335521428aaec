/*
 * Moves device attributes between drawing files and the registry. Loading clears the registry,
 * reads the file into the diagram under one bulk change, then turns each device group into a
 * record and strips the attributes from the group. Saving writes each group with its record's
 * attributes, or with the group's own user data when no record has its name.
 */
#include "console/drawings.h"

#include "devices/registry.h"
#include "topology/diagram/diagram_document.h"
#include "topology/files/drawing_file.h"

#include <vector>

namespace rw {

int AdoptDrawnDevices(DeviceRegistry &registry, DiagramDocument &diagram)
{
    std::vector<Device> devices;
    for (int i = 0; i < diagram.shapeCount(); ++i) {
        TMyGroup *group = diagram.shapeAt(i)->asGroup();
        // Shapes that are not groups, such as link lines, produce no record.
        if (!group)
            continue;
        Device d = BareDevice(group->name());
        d.name = group->caption();
        d.label = group->infoText();
        TUserData &data = group->userData();
        for (int k = 0; k < data.count(); ++k)
            AddDeviceAttribute(d, data.keyAt(k), data.valueAt(k));
        // After this the attributes exist only in the record; SaveDrawing takes them back from the
        // registry.
        data.clear();
        devices.push_back(std::move(d));
    }
    return registry.AdoptDevices(std::move(devices));
}

bool LoadDrawing(const QString &fileName, DeviceRegistry &registry, DiagramDocument &diagram, QString *error)
{
    // The registry is cleared first; a DeviceShapes connected to this registry empties the diagram
    // at this point as well.
    registry.ClearDevices();
    DiagramDocument::BulkChange bulk(diagram);
    const bool loaded = ReadDrawingFile(fileName, diagram, error);
    // Adoption runs even when reading failed, so any groups that were read still become records.
    AdoptDrawnDevices(registry, diagram);
    return loaded;
}

bool SaveDrawing(const DeviceRegistry &registry, const DiagramDocument &diagram, const QString &fileName,
                 QString *error)
{
    return WriteDrawingFile(diagram, fileName, error, [&registry](const TMyGroup &group) {
        // A known device is saved with its record's attributes, and whatever the group still
        // carries is ignored.
        if (const Device *d = registry.FindDevice(group.name()))
            return DeviceAttributes(*d);
        QList<QPair<QString, QString>> own; // a group that is no known device keeps what it carries
        for (int k = 0; k < group.userData().count(); ++k)
            own.append({group.userData().keyAt(k), group.userData().valueAt(k)});
        return own;
    });
}

} // namespace rw
