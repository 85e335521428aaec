/*
 * Drives the whole diagram build for a device registry. It first builds the link lines, then takes
 * a saved arrangement if the applyArrangement callback supplies one, otherwise runs the automatic
 * arrangement, and finally checks duplicate addresses and sorts the device nodes. Captions and
 * progress go through the arranger's hooks and the builder's raiseProgress. TopologyJson turns the
 * finished diagram and the arranger's state into JSON, and BuildTopologyHeadless runs only the
 * link and arrangement steps.
 */
#include "topology/diagram_build.h"

#include "devices/registry.h"
#include "i18n/message_catalog.h"
#include "topology/diagram/diagram_document.h"

#include <QJsonArray>

namespace rw {

TopologyBuilder::TopologyBuilder(DeviceRegistry &registry, TopologyHooks hooks)
    : m_registry(registry), m_links(registry.diagram()),
      m_arranger(registry.catalog(), &registry.messages(), std::move(hooks))
{
    m_arranger.setDiagram(&registry.diagram());
    // Link building shares the arranger's process hook, so both keep the event loop serviced the
    // same way during long steps.
    m_links.processEvents = [this] { m_arranger.hooks().process(); };
}

// The message text for id, followed by the "please wait" text when withPlsWait is set. Nothing is
// shown in quiet mode or when no caption hook is installed.
void TopologyBuilder::caption(const char *id, bool withPlsWait)
{
    const TopologyHooks &h = m_arranger.hooks();
    if (m_quiet || !h.caption)
        return;
    const MessageCatalog &cat = m_registry.catalog();
    h.caption(cat.GetMsgText(id) + (withPlsWait ? cat.GetMsgText("N_PlsWait") : QString()));
}

void TopologyBuilder::progress(int percent)
{
    if (!m_quiet && raiseProgress)
        raiseProgress(percent);
}

bool TopologyBuilder::BuildDiagram(bool quiet)
{
    m_quiet = quiet;
    TopologyHooks &h = m_arranger.hooks();
    // The automatic refresh shows no captions, not even the arrangement's.
    const auto savedCaption = h.caption;
    if (quiet)
        h.caption = nullptr;
    // The destructor puts the saved caption hook back on every exit path from this function,
    // including an exception thrown by any of the steps.
    struct Restore
    {
        TopologyHooks &h;
        std::function<void(const QString &)> caption;
        ~Restore() { h.caption = caption; }
    } restore{h, savedCaption};

    caption("N_InRankPICT", true);
    h.process();
    caption("N_InAddLine", true);
    h.process();
    progress(70);

    m_links.BuildLinkLines();
    h.process();

    bool ok = true;
    // A saved arrangement, when the callback exists and reports success, replaces the automatic
    // one. ok then stays true, since only ArrangeTopology can report failure.
    const bool arranged = applyArrangement && applyArrangement();
    if (!arranged) {
        progress(80);
        ok = m_arranger.ArrangeTopology(m_registry.treeModel(), &m_registry.diagram());
    }
    progress(95);

    caption("N_InCheckIPAndMac", true);
    h.process();
    // Duplicates are checked only after link building and arrangement have finished, and node
    // sorting runs last.
    m_registry.CheckDuplicates();

    progress(100);
    caption("N_InProcessPlsWait", false);
    h.process();
    m_registry.SortDeviceNodes();
    return ok;
}

namespace {

// Each element becomes its ring id, start key and the first value of each member pair, in queue
// order.
QJsonArray elementsJson(const TGPQueue &queue)
{
    QJsonArray out;
    for (int i = 0; i < queue.Count(); ++i) {
        const TGpElem *e = queue.Get(i);
        QJsonArray members;
        for (const auto &m : e->Members)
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
            // MAC and port values absent from a link's user data come out as empty strings,
            // because get() returns empty text for a missing key.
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

// Uses no saved arrangement, no duplicate check and no node sorting, unlike BuildDiagram.
QJsonObject BuildTopologyHeadless(DeviceRegistry &registry)
{
    TopologyBuilder builder(registry);
    builder.links().BuildLinkLines();
    const bool ok = builder.arranger().ArrangeTopology(registry.treeModel(), &registry.diagram());
    return TopologyJson(registry.diagram(), builder.arranger(), ok);
}

} // namespace rw
