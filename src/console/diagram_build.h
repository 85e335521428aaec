#pragma once

#include "devices/registry.h"
#include "topology/build_progress.h"
#include "topology/link_model.h"
#include "topology/topology_arrange.h"

#include <QJsonObject>
#include <functional>

namespace rw {

class AlarmList;
class Clock;
class DeviceShapes;
class MessageCatalog;

// Raises one N_IPRepeat / N_MacRepeat row for every repeat the duplicate
// check found, its time in the system's default form.
void RaiseRepeatRows(const QList<DeviceRegistry::Repeat> &repeats, AlarmList &alarms, const MessageCatalog &catalog,
                     const Clock &clock);

// The work done on the diagram when a search (or an automatic refresh) has
// ended: the device shapes from the records, connector lines, the saved
// arrangement or the automatic one, the duplicate address check and the
// tree order. The window wraps it with its wait dialog, error box and tree
// expansion; the command-line tool runs it as it is.
class TopologyBuilder
{
public:
    TopologyBuilder(DeviceRegistry &registry, DeviceShapes &shapes, DiagramDocument &diagram,
                    const MessageCatalog &catalog, MessageService &messages, AlarmList &alarms, const Clock &clock);

    // Applies the saved arrangement; true when one applied (then the
    // automatic arrangement is skipped). Empty: there is none.
    std::function<bool()> applyArrangement;

    // Runs the sequence, telling progress its captions and percentages (the
    // automatic refresh passes one that shows neither). Returns false when
    // the devices could not be drawn (no shape library: the drawing stops,
    // the duplicate check and the tree order still run) or the automatic
    // arrangement failed. Exceptions reach the caller.
    bool BuildDiagram(BuildProgress &progress = BuildProgress::silent());

    TopologyArranger &arranger() { return m_arranger; }
    const TopologyArranger &arranger() const { return m_arranger; }
    LinkBuilder &links() { return m_links; }
    DeviceRegistry &registry() { return m_registry; }
    DeviceShapes &shapes() { return m_shapes; }

private:
    DeviceRegistry &m_registry;
    DeviceShapes &m_shapes;
    const MessageCatalog &m_catalog;
    AlarmList &m_alarms;
    const Clock &m_clock;
    LinkBuilder m_links;
    TopologyArranger m_arranger;
};

// The diagram as data: every device's top-left corner at zoom 1, every
// connector line, and the elements of the last analysis in queue order:
// {"devices":[{"key","x","y"}], "links":[{"key","maca","porta","macb","portb"}],
//  "rings":[{"ringId","startKey","members":[...]}], "couplingLines":[...],
//  "lines":[...], "singlePoints":[...], "ok":bool}
QJsonObject TopologyJson(const DiagramDocument &diagram, const TopologyArranger &arranger, bool ok);

// For the command-line tool: after a search has filled the registry, draws
// the devices and their connector lines, runs the automatic arrangement and
// returns the result as TopologyJson.
QJsonObject BuildTopologyHeadless(TopologyBuilder &builder);

} // namespace rw
