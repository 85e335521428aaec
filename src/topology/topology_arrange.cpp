/*
 * Runs one automatic arrangement: it keeps the requested device keys that have a shape on the
 * diagram, analyses them, computes the layout and moves the shapes, captioning the progress before
 * each stage and stepping it after. Analysis and layout both work on the arranger's own
 * TopologyState, so the dump helpers read whatever the last run left there. In test mode the
 * element lines are memoed after the analysis and the single points after the moves. A failed
 * analysis memos only the error line and stops before the layout.
 */
#include "topology/topology_arrange.h"

#include "i18n/message_catalog.h"
#include "topology/diagram/diagram_document.h"

namespace rw {

// Both parts are handed m_state, so the analysis fills the same queues and table that the layout
// reads.
TopologyArranger::TopologyArranger(const MessageCatalog &catalog, MessageService *messages)
    : m_catalog(catalog), m_analysis(m_state, messages), m_layout(m_state)
{
}

void TopologyArranger::setDiagram(DiagramDocument *diagram, const DeviceRegistry *registry)
{
    m_diagram = diagram;
    m_analysis.setRegistry(registry);
    m_layout.setDiagram(diagram);
}

QStringList TopologyArranger::DevicesOnDiagram(const QStringList &devices, const DiagramDocument &diagram)
{
    QStringList out;
    out.reserve(devices.size());
    for (const QString &key : devices)
        if (diagram.findShape(key))
            out << key;
    return out;
}

void TopologyArranger::memo(const QStringList &lines) const
{
    if (!m_memo)
        return;
    for (const QString &line : lines)
        m_memo->memoLine(line);
}

QStringList TopologyArranger::elementLines() const
{
    QStringList out;
    for (const TGPQueue *queue : {&m_state.couplingLines, &m_state.rings, &m_state.lines}) {
        for (int i = 0; i < queue->Count(); ++i) {
            const TGpElem *e = queue->Get(i);
            out << e->Description + QStringLiteral(" , RingCount: ") + QString::number(e->count());
            for (const TGpElem::Member &m : e->members())
                out << QStringLiteral("MAC: ") + m.first;
        }
    }
    return out;
}

QStringList TopologyArranger::singlePointLines() const
{
    QStringList out{QStringLiteral("SinglePoint,  , Count: ") + QString::number(m_state.singlePoints.size())};
    for (const QString &key : m_state.singlePoints)
        out << QStringLiteral("MAC: ") + key;
    return out;
}

QStringList TopologyArranger::DumpLines() const
{
    // There are no lines before the first run, and after a failed run there is only the error
    // line, the same one the memo received.
    if (!m_ran)
        return {};
    if (!m_lastOk)
        return {QStringLiteral("Processing topology error.")};
    return elementLines() + singlePointLines();
}

bool TopologyArranger::ArrangeTopology(const QStringList &devices, BuildProgress &progress)
{
    m_analysis.setProgress(&progress);
    m_layout.setProgress(&progress);
    struct Unset
    {
        TopologyArranger &a;
        // This runs on both returns, so neither part keeps pointing at the caller's progress once
        // the call ends.
        ~Unset()
        {
            a.m_analysis.setProgress(nullptr);
            a.m_layout.setProgress(nullptr);
        }
    } unset{*this};

    if (m_memo)
        m_memo->clearMemo();
    m_ran = true;
    // The memo is cleared whenever one is set, and the error line below reaches it even outside
    // test mode; only the element and single-point lines depend on testMode.
    const bool testMode = m_memo && m_memo->memoActive();
    auto caption = [&](const char *id) { progress.caption(m_catalog.GetMsgText(id)); };

    const QStringList known = m_diagram ? DevicesOnDiagram(devices, *m_diagram) : QStringList();
    caption("N_InAnalysisPICT");
    m_lastOk = m_analysis.AnalyseTopology(known);
    if (!m_lastOk) {
        memo({QStringLiteral("Processing topology error.")});
        return false;
    }
    if (testMode)
        memo(elementLines());
    progress.process();
    caption("N_InRankPICT");
    m_layout.LayoutTopology();
    progress.process();
    caption("N_INMovePICT");
    m_layout.ApplyLayout();
    progress.process();
    if (testMode)
        memo(singlePointLines());
    return true;
}

} // namespace rw
