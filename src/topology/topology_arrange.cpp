#include "topology/topology_arrange.h"

#include "i18n/message_catalog.h"
#include "topology/diagram/diagram_document.h"

#include <QStandardItemModel>

namespace rw {

TopologyArranger::TopologyArranger(const MessageCatalog &catalog, MessageService *messages,
                                   TopologyHooks hooks)
    : m_catalog(catalog), m_hooks(std::move(hooks)), m_analysis(m_state, messages, m_hooks),
      m_layout(m_state, m_hooks)
{
}

void TopologyArranger::setDiagram(DiagramDocument *diagram)
{
    m_analysis.setDiagram(diagram);
    m_layout.setDiagram(diagram);
}

QString TopologyArranger::KeyFromMacLine(const QString &macLine)
{
    // Characters 5-6, 8-9, ... 20-21 (counting from 1) are the six pairs.
    QString key = QStringLiteral("MAC");
    for (int i = 0; i < 6; ++i)
        key += macLine.mid(4 + 3 * i, 2);
    return key;
}

QStringList TopologyArranger::CollectDevices(const QStandardItemModel &tree, const DiagramDocument &diagram)
{
    QStringList out;
    const QStandardItem *root = tree.invisibleRootItem()->child(0);
    if (!root)
        return out;
    for (int row = 0; row < root->rowCount(); ++row) {
        const QStandardItem *node = root->child(row);
        const QStandardItem *macLine = node ? node->child(1) : nullptr;
        if (!macLine)
            continue;
        const QString key = KeyFromMacLine(macLine->text().trimmed());
        if (diagram.findShape(key))
            out << key;
    }
    return out;
}

void TopologyArranger::memo(const QStringList &lines) const
{
    if (!m_hooks.memoLine)
        return;
    for (const QString &line : lines)
        m_hooks.memoLine(line);
}

void TopologyArranger::caption(const char *id) const
{
    if (m_hooks.caption)
        m_hooks.caption(m_catalog.GetMsgText(id));
}

QStringList TopologyArranger::elementLines() const
{
    QStringList out;
    for (const TGPQueue *queue : {&m_state.couplingLines, &m_state.rings, &m_state.lines}) {
        for (int i = 0; i < queue->Count(); ++i) {
            const TGpElem *e = queue->Get(i);
            out << e->Description + QStringLiteral(" , RingCount: ") + QString::number(e->count());
            for (const auto &m : e->Members)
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
    if (!m_ran)
        return {};
    if (!m_lastOk)
        return {QStringLiteral("Processing topology error.")};
    return elementLines() + singlePointLines();
}

bool TopologyArranger::ArrangeTopology(const QStandardItemModel &tree, DiagramDocument *diagram)
{
    if (!m_analysis.diagram() && diagram)
        setDiagram(diagram);
    if (m_hooks.clearMemo)
        m_hooks.clearMemo();
    m_ran = true;
    const bool testMode = m_hooks.testMode && m_hooks.testMode();

    const QStringList devices =
        m_analysis.diagram() ? CollectDevices(tree, *m_analysis.diagram()) : QStringList();
    caption("N_InAnalysisPICT");
    m_lastOk = m_analysis.AnalyseTopology(devices);
    if (!m_lastOk) {
        if (m_hooks.memoLine)
            m_hooks.memoLine(QStringLiteral("Processing topology error."));
        return false;
    }
    if (testMode)
        memo(elementLines());
    m_hooks.process();
    caption("N_InRankPICT");
    m_layout.LayoutTopology();
    m_hooks.process();
    caption("N_INMovePICT");
    m_layout.ApplyLayout();
    m_hooks.process();
    if (testMode)
        memo(singlePointLines());
    return true;
}

} // namespace rw
