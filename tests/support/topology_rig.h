#pragma once

#include "alarms/alarm_list.h"
#include "devices/registry.h"
#include "fake_messages.h"
#include "i18n/message_catalog.h"
#include "plant_builder.h"
#include "temp_home.h"
#include "topology/diagram/diagram_document.h"

#include <QStandardItemModel>

namespace rwtest {

// A registry on its own diagram and tree, with a private app home holding
// the shape library: what the topology code needs to run in a test.
struct TopologyRig
{
    TempHome home;
    rw::DiagramDocument diagram;
    QStandardItemModel tree;
    rw::MessageCatalog catalog;
    FakeMessages messages;
    rw::AlarmList alarms;
    FakeClock clock;
    rw::DeviceRegistry registry{diagram, tree, catalog, messages, alarms, home.home(), clock};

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
