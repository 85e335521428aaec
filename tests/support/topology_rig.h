#pragma once

#include "alarms/alarm_list.h"
#include "console/device_shapes.h"
#include "console/diagram_build.h"
#include "devices/device_tree_model.h"
#include "devices/registry.h"
#include "fake_messages.h"
#include "i18n/message_catalog.h"
#include "plant_builder.h"
#include "temp_home.h"
#include "topology/diagram/diagram_document.h"

namespace rwtest {

// A registry with its tree model and diagram, with a private app home holding
// the shape library: what the topology code needs to run in a test. Unless
// asked otherwise, every device added is drawn at once, so that a test can
// look at its shape (the console draws them in the diagram build).
struct TopologyRig
{
    TempHome home;
    rw::DiagramDocument diagram;
    rw::MessageCatalog catalog;
    FakeMessages messages;
    rw::AlarmList alarms;
    FakeClock clock;
    rw::DeviceRegistry registry{catalog};
    rw::DeviceTreeModel tree{registry, catalog};
    rw::DeviceShapes shapes{registry, diagram, catalog, messages, home.home()};
    rw::TopologyBuilder builder{registry, shapes, diagram, catalog, messages, alarms, clock};

    explicit TopologyRig(bool drawOnAdd = true)
    {
        if (drawOnAdd)
            QObject::connect(&registry, &rw::DeviceRegistry::added, &shapes,
                             [this](int row) { shapes.DrawDevice(row); });
    }
    TopologyRig(const TopologyRig &) = delete;
    TopologyRig &operator=(const TopologyRig &) = delete;

    void add(const PlantBuilder &plant) { plant.addTo(registry); }
    rw::TMyGroup *device(int n) const
    {
        rw::TMyShape *s = diagram.findShape(PlantBuilder::key(n));
        return s ? s->asGroup() : nullptr;
    }
    QList<rw::TMyLinkLine *> lines() const
    {
        QList<rw::TMyLinkLine *> out;
        for (int i = 0; i < diagram.shapeCount(); ++i)
            if (auto *l = diagram.shapeAt(i)->asLinkLine())
                out << l;
        return out;
    }
};

} // namespace rwtest
