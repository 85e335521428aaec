#include "console/diagram_build.h"

#include "devices/registry.h"
#include "i18n/message_catalog.h"
#include "topology/diagram/diagram_document.h"

#include <QJsonArray>

namespace rw {

TopologyBuilder::TopologyBuilder(DeviceRegistry &registry)
    : m_registry(registry), m_links(registry.diagram()), m_arranger(registry.catalog(), &registry.messages())
{
    m_arranger.setDiagram(&registry.diagram());
}

bool TopologyBuilder::BuildDiagram(BuildProgress &progress)
{
    const MessageCatalog &cat = m_registry.catalog();
    auto caption = [&](const char *id, bool withPlsWait) {
        progress.caption(cat.GetMsgText(id) + (withPlsWait ? cat.GetMsgText("N_PlsWait") : QString()));
    };

    caption("N_InRankPICT", true);
    progress.process();
    caption("N_InAddLine", true);
    progress.process();
    progress.raiseTo(70);

    m_links.BuildLinkLines(progress);
    progress.process();

    bool ok = true;
    const bool arranged = applyArrangement && applyArrangement();
    if (!arranged) {
        progress.raiseTo(80);
        ok = m_arranger.ArrangeTopology(m_registry.deviceKeys(), progress);
    }
    progress.raiseTo(95);

    caption("N_InCheckIPAndMac", true);
    progress.process();
    m_registry.CheckDuplicates();

    progress.raiseTo(100);
    caption("N_InProcessPlsWait", false);
    progress.process();
    m_registry.SortDeviceNodes();
    return ok;
}

namespace {

QJsonArray elementsJson(const TGPQueue &queue)
{
    QJsonArray out;
    for (int i = 0; i < queue.Count(); ++i) {
        const TGpElem *e = queue.Get(i);
        QJsonArray members;
        for (const TGpElem::Member &m : e->members())
            members.append(m.first);
        out.append(QJsonObject{{QStringLiteral("ringId"), e->RingId},
                               {QStringLiteral("startKey"), e->StartKey},
                               {QStringLiteral("members"), members}});
    }
    return out;
}

} // namespace

QJsonObject TopologyJson(const DiagramDocument &diagram, const TopologyArranger &arranger, bool ok)
{
    QJsonArray devices;
    QJsonArray links;
    for (int i = 0; i < diagram.shapeCount(); ++i) {
        const TMyShape *s = diagram.shapeAt(i);
        if (s->isGroup()) {
            devices.append(QJsonObject{{QStringLiteral("key"), s->name()},
                                       {QStringLiteral("x"), s->left()},
                                       {QStringLiteral("y"), s->top()}});
        } else if (s->isLinkLine()) {
            const TUserData &d = s->userData();
            links.append(QJsonObject{{QStringLiteral("key"), s->name()},
                                     {QStringLiteral("maca"), d.get(QStringLiteral("MACA"))},
                                     {QStringLiteral("porta"), d.get(QStringLiteral("PORTA"))},
                                     {QStringLiteral("macb"), d.get(QStringLiteral("MACB"))},
                                     {QStringLiteral("portb"), d.get(QStringLiteral("PORTB"))}});
        }
    }
    const TopologyState &st = arranger.state();
    return QJsonObject{{QStringLiteral("devices"), devices},
                       {QStringLiteral("links"), links},
                       {QStringLiteral("rings"), elementsJson(st.rings)},
                       {QStringLiteral("couplingLines"), elementsJson(st.couplingLines)},
                       {QStringLiteral("lines"), elementsJson(st.lines)},
                       {QStringLiteral("singlePoints"), QJsonArray::fromStringList(st.singlePoints)},
                       {QStringLiteral("ok"), ok}};
}

QJsonObject BuildTopologyHeadless(DeviceRegistry &registry)
{
    TopologyBuilder builder(registry);
    builder.links().BuildLinkLines();
    const bool ok = builder.arranger().ArrangeTopology(registry.deviceKeys());
    return TopologyJson(registry.diagram(), builder.arranger(), ok);
}

} // namespace rw
