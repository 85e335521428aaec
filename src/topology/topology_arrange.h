#pragma once

#include "topology/ring_analysis.h"
#include "topology/topology_elements.h"
#include "topology/topology_layout.h"

#include <QStringList>

namespace rw {

class DeviceRegistry;
class DiagramDocument;
class MessageCatalog;
class MessageService;

// The whole automatic arrangement: take the devices, analyse their rings and
// lines, lay them out and move the shapes. Its state (the
// queues, lists and layout table) lives on between runs for the layout, the
// test dump and the command-line export.
class TopologyArranger
{
public:
    TopologyArranger(const MessageCatalog &catalog, MessageService *messages);

    // The diagram whose shapes the layout moves, and the records the
    // analysis reads; a run fails while they are unset.
    void setDiagram(DiagramDocument *diagram, const DeviceRegistry *registry);
    DiagramDocument *diagram() const { return m_diagram; }
    // The test memo the elements are written to in test mode (none: nothing
    // is written).
    void setTestMemo(TestMemo *memo) { m_memo = memo; }

    // Runs analysis, layout and moving for the devices (keys in tree order;
    // those without a shape are left out). False when the analysis failed;
    // the shapes then stay where they are.
    bool ArrangeTopology(const QStringList &devices, BuildProgress &progress = BuildProgress::silent());

    // The devices that have a shape on the diagram, in the given order.
    static QStringList DevicesOnDiagram(const QStringList &devices, const DiagramDocument &diagram);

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

    const MessageCatalog &m_catalog;
    TestMemo *m_memo = nullptr;
    TopologyState m_state;
    RingAnalysis m_analysis;
    TopologyLayout m_layout;
    DiagramDocument *m_diagram = nullptr;
    bool m_ran = false;
    bool m_lastOk = false;
};

} // namespace rw
