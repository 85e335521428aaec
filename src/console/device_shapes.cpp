/*
 * Keeps the diagram's device groups in step with the registry's records. A group is found by using
 * the device key as its shape name, is drawn from one library shape when asked, and is refreshed
 * from the record's label and lost flag. The constructor ties registry signals to the diagram, so
 * the drawing follows changes without being called. Both drawing entry points load the library
 * shape only when a device still lacks a group, and show N_LostSysFile when it cannot be loaded.
 */
#include "console/device_shapes.h"

#include "common/services.h"
#include "devices/registry.h"
#include "i18n/message_catalog.h"
#include "topology/diagram/diagram_document.h"

namespace rw {

const QString DeviceShapes::kShapeName = QStringLiteral("NewTarnwickLib");

namespace {

// Where a new device is placed until the layout moves it.
constexpr QPointF kNewDevicePosition(40, 60);

} // namespace

DeviceShapes::DeviceShapes(DeviceRegistry &registry, DiagramDocument &diagram, const MessageCatalog &catalog,
                           MessageService &messages, AppHome home, QObject *parent)
    : QObject(parent), m_registry(registry), m_diagram(diagram), m_catalog(catalog), m_messages(messages),
      m_home(std::move(home))
{
    // A registry reset empties the whole diagram, link lines and any other shapes included, not
    // only the device groups.
    connect(&registry, &DeviceRegistry::cleared, this, [this] { m_diagram.clear(); });
    // A changed row whose device has no group yet is ignored, so it is not drawn here.
    connect(&registry, &DeviceRegistry::changed, this, &DeviceShapes::deviceChanged);
}

TMyGroup *DeviceShapes::shapeOf(const QString &key) const
{
    TMyShape *shape = m_diagram.findShape(key);
    // Null both when no shape has this name and when the shape with this name is not a group.
    return shape ? shape->asGroup() : nullptr;
}

void DeviceShapes::follow(TMyGroup *group, int row)
{
    const Device &d = m_registry.at(row);
    // Each property is written only when it differs, so a refresh with unchanged data sets
    // nothing.
    if (group->infoText() != d.label)
        group->setInfoText(d.label);
    if (TMyImage *image = group->image()) {
        // A lost device's image gets brightness 100; a found one goes back to 0.
        const int brightness = d.lost ? 100 : 0;
        if (image->brightness() != brightness)
            image->setBrightness(brightness);
    }
}

bool DeviceShapes::DrawDevices()
{
    // Counting first means the library file is not read when nothing needs drawing: with 5 rows
    // that all have groups, the call returns true at once.
    int missing = 0;
    for (int row = 0; row < m_registry.size(); ++row)
        if (!shapeOf(m_registry.at(row).key))
            ++missing;
    if (missing == 0)
        return true;
    const ShapeLibrary::Result lib = m_library.shape(m_home.shapeLibraryFile(), kShapeName);
    if (!lib.ok()) {
        m_messages.plain(m_catalog.GetMsgText("N_LostSysFile"));
        return false;
    }
    // Rows are checked again one by one, so only the devices still without a group are drawn.
    for (int row = 0; row < m_registry.size(); ++row)
        if (!shapeOf(m_registry.at(row).key))
            draw(lib.shape, row);
    return true;
}

TMyGroup *DeviceShapes::DrawDevice(int row)
{
    // An existing group is returned as it is; its label and brightness are not refreshed here.
    if (TMyGroup *group = shapeOf(m_registry.at(row).key))
        return group;
    const ShapeLibrary::Result lib = m_library.shape(m_home.shapeLibraryFile(), kShapeName);
    if (!lib.ok()) {
        m_messages.plain(m_catalog.GetMsgText("N_LostSysFile"));
        return nullptr;
    }
    return draw(lib.shape, row);
}

TMyGroup *DeviceShapes::draw(const std::shared_ptr<const LibraryShape> &library, int row)
{
    const Device &d = m_registry.at(row);
    // Every new group starts at the same point, so several new devices overlap until the
    // arrangement runs.
    TMyGroup *group = m_diagram.addDeviceGroup(library, kNewDevicePosition);
    // The name is the device key, which is what lets shapeOf find the group later.
    group->setName(d.key);
    group->setCaption(d.name);
    group->setLabelAlignment(Qt::AlignHCenter);
    follow(group, row);
    return group;
}

void DeviceShapes::deviceChanged(int row)
{
    if (TMyGroup *group = shapeOf(m_registry.at(row).key))
        follow(group, row);
}

} // namespace rw
