#pragma once

#include "topology/ring_analysis.h"
#include "topology/topology_elements.h"
#include "topology/topology_layout.h"

#include <QStringList>

class QStandardItemModel;

namespace rw {

class DiagramDocument;
class MessageCatalog;
class MessageService;

// The whole automatic arrangement: collect the devices of the tree, analyse
// their rings and lines, lay them out and move the shapes. Its state (the
// queues, lists and layout table) lives on between runs for the layout, the
// test dump and the command-line export.
class TopologyArranger
{
public:
    TopologyArranger(const MessageCatalog &catalog, MessageService *messages, TopologyHooks hooks = {});

    // The diagram the analysis works on; bound by the first run when unset.
    void setDiagram(DiagramDocument *diagram);
    DiagramDocument *diagram() const { return m_analysis.diagram(); }
    TopologyHooks &hooks() { return m_hooks; }

    // Runs analysis, layout and moving for the devices listed in the tree.
    // False when the analysis failed; the shapes then stay where they are.
    bool ArrangeTopology(const QStandardItemModel &tree, DiagramDocument *diagram = nullptr);

    // The device keys of the tree's device nodes that have a shape, in tree
    // order, read from each node's "MAC:" line.
    static QStringList CollectDevices(const QStandardItemModel &tree, const DiagramDocument &diagram);
    // "MAC:00-11-22-33-44-AB" -> "MAC0011223344AB".
    static QString KeyFromMacLine(const QString &macLine);

    // The test memo's lines for the last run: the elements of the coupling
    // line, ring and line queues with their members, then the single points;
    // "Processing topology error." after a failed run.
    QStringList DumpLines() const;
    QString DumpText() const { return DumpLines().join(QLatin1Char('\n')); }
    bool lastRunOk() const { return m_lastOk; }

    const TopologyState &state() const { return m_state; }
    TopologyState &state() { return m_state; }
    RingAnalysis &analysis() { return m_analysis; }
    TopologyLayout &layout() { return m_layout; }

private:
    QStringList elementLines() const;
    QStringList singlePointLines() const;
    void memo(const QStringList &lines) const;
    void caption(const char *id) const;

    const MessageCatalog &m_catalog;
    TopologyHooks m_hooks;
    TopologyState m_state;
    RingAnalysis m_analysis;
    TopologyLayout m_layout;
    bool m_ran = false;
    bool m_lastOk = false;
};

} // namespace rw
