/*
 * Runs the diagram work that follows a search and turns the result into JSON. BuildDiagram draws
 * the devices, their link lines and an arrangement inside one bulk change of the diagram. It then
 * raises alarms for repeated addresses and sorts the registry's device nodes, giving captions and
 * percentages to the progress object between the steps. TopologyJson writes out the device groups
 * and link lines with the arranger's queues of rings, coupling lines, lines and single points.
 * BuildTopologyHeadless repeats the drawing and automatic arrangement without progress, the saved
 * arrangement, the duplicate check or the sort.
 */
#include "console/diagram_build.h"

#include "alarms/alarm_list.h"
#include "common/services.h"
#include "console/device_shapes.h"
#include "i18n/message_catalog.h"
#include "topology/diagram/diagram_document.h"

#include <QJsonArray>

namespace rw {

void RaiseRepeatRows(const QList<DeviceRegistry::Repeat> &repeats, AlarmList &alarms, const MessageCatalog &catalog,
                     const Clock &clock)
{
    // An empty list returns before the clock is read and adds no alarm.
    if (repeats.isEmpty())
        return;
    // All rows raised by one call share this single timestamp.
    const QDateTime now = clock.now();
    for (const DeviceRegistry::Repeat &r : repeats) {
        // Any kind other than Ip is reported as a MAC repeat.
        const bool ip = r.kind == DeviceRegistry::Repeat::Kind::Ip;
        alarms.AddAlarm(ip ? AlarmType::IpRepeat : AlarmType::MacRepeat,
                        catalog.GetMsgText(ip ? "N_IPRepeat" : "N_MacRepeat"), r.line,
                        catalog.GetMsgText(ip ? "N_IPRepeatWantReset" : "N_MACRepeatWantReset"), now,
                        AlarmTimeForm::System);
    }
}

TopologyBuilder::TopologyBuilder(DeviceRegistry &registry, DeviceShapes &shapes, DiagramDocument &diagram,
                                 const MessageCatalog &catalog, MessageService &messages, AlarmList &alarms,
                                 const Clock &clock)
    : m_registry(registry), m_shapes(shapes), m_catalog(catalog), m_alarms(alarms), m_clock(clock),
      m_links(diagram, registry), m_arranger(catalog, &messages)
{
    // The arranger holds the same diagram and registry; BuildDiagram later reaches the diagram
    // through m_arranger.diagram().
    m_arranger.setDiagram(&diagram, &registry);
}

bool TopologyBuilder::BuildDiagram(BuildProgress &progress)
{
    const MessageCatalog &cat = m_catalog;
    // With withPlsWait set, the N_PlsWait text is appended to the caption; otherwise the caption
    // is used alone.
    auto caption = [&](const char *id, bool withPlsWait) {
        progress.caption(cat.GetMsgText(id) + (withPlsWait ? cat.GetMsgText("N_PlsWait") : QString()));
    };

    caption("N_InRankPICT", true);
    progress.process();
    bool ok = false;
    {
        // The views catch up once, when the shapes stand where they belong.
        DiagramDocument::BulkChange bulk(*m_arranger.diagram());
        // When drawing fails, the link lines and the arrangement are skipped and ok stays false,
        // but the steps after this block still run.
        ok = m_shapes.DrawDevices();
        if (ok) {
            caption("N_InAddLine", true);
            progress.process();
            progress.raiseTo(70);

            m_links.BuildLinkLines(progress);
            progress.process();

            // An empty applyArrangement counts as false, so the automatic arrangement runs; when
            // it returns true, ok stays true from drawing.
            const bool arranged = applyArrangement && applyArrangement();
            if (!arranged) {
                progress.raiseTo(80);
                // The result of the automatic arrangement replaces ok, so its failure makes the
                // whole build return false.
                ok = m_arranger.ArrangeTopology(m_registry.deviceKeys(), progress);
            }
        }
    }
    progress.raiseTo(95);

    caption("N_InCheckIPAndMac", true);
    progress.process();
    // This runs after the bulk change has ended and whatever ok is, so repeats are reported even
    // when nothing was drawn.
    RaiseRepeatRows(m_registry.CheckDuplicates(), m_alarms, m_catalog, m_clock);

    progress.raiseTo(100);
    caption("N_InProcessPlsWait", false);
    progress.process();
    // The sort is the last step and runs even on failure.
    m_registry.SortDeviceNodes();
    return ok;
}

namespace {

// Gives one object per queue element in index order; for each member only the first value of its
// pair is written.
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
    // Only group shapes and link lines are written; any other shape is skipped. Positions are each
    // group's left and top values.
    for (int i = 0; i < diagram.shapeCount(); ++i) {
        const TMyShape *s = diagram.shapeAt(i);
        if (s->isGroup()) {
            devices.append(QJsonObject{{QStringLiteral("key"), s->name()},
                                       {QStringLiteral("x"), s->left()},
                                       {QStringLiteral("y"), s->top()}});
        } else if (s->isLinkLine()) {
            // The link's end addresses and ports come from its user data under MACA, PORTA, MACB
            // and PORTB.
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

QJsonObject BuildTopologyHeadless(TopologyBuilder &builder)
{
    // Unlike BuildDiagram, no progress is reported and neither the saved arrangement, the
    // duplicate check nor the sort runs.
    bool ok = builder.shapes().DrawDevices();
    if (ok) {
        builder.links().BuildLinkLines();
        ok = builder.arranger().ArrangeTopology(builder.registry().deviceKeys());
    }
    // The JSON is built even when ok is false, from whatever the diagram holds at that point.
    return TopologyJson(*builder.arranger().diagram(), builder.arranger(), ok);
}

} // namespace rw
