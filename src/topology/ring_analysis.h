#pragma once

#include "topology/build_progress.h"
#include "topology/topology_elements.h"

#include <QString>

namespace rw {

class DeviceRegistry;
class MessageService;
struct Device;
struct WorkList;

// Sorts the devices into rings, coupling lines, lines and single points by
// following the neighbours of their records' ring slots.
class RingAnalysis
{
public:
    // A walk gives up when it would take more devices than this; it is also
    // the position number of the start device.
    static constexpr int kMaxWalk = 500;
    // Only the first four ring slots take part in the analysis.
    static constexpr int kAnalysisSlots = 4;

    // Results of WalkLinks and AnalyseFrom.
    enum class WalkResult { LineEnded = 1, Done = 2, Failed = 4 };

    RingAnalysis(TopologyState &state, MessageService *messages) : m_state(state), m_messages(messages) {}

    // Where a run reports; silent until set.
    void setProgress(BuildProgress *progress) { m_progress = progress ? progress : &BuildProgress::silent(); }

    // The records the walks read; the analysis fails while unset.
    void setRegistry(const DeviceRegistry *registry) { m_registry = registry; }
    const DeviceRegistry *registry() const { return m_registry; }

    // Fills the queues, the analysed list and the single points and sizes
    // the layout table. False (layout table empty) when it failed.
    bool AnalyseTopology(const QStringList &devices);
    // Walks every analysed slot of one device; Done when it added an element
    // to the queue, else Failed.
    WalkResult AnalyseFrom(TGPQueue &queue, const QString &startText, ElementKind kind, bool coupling);
    // Follows the neighbours from start through first; fills members with
    // the devices reached and their position numbers. rid is the ring id's
    // text as a slot carries it.
    WalkResult WalkLinks(const QString &start, const QString &first, const QString &rid, bool coupling,
                         ElementKind kind, std::vector<TGpElem::Member> &members, int dir);

private:
    const Device *device(const QString &key) const;
    WalkResult walk(const Device &start, quint64 first, qint32 rid, bool coupling, ElementKind kind,
                    std::vector<TGpElem::Member> &members, int dir);
    // One pass over the work list from its end: every element found takes
    // its members out of the work list into the analysed list.
    void runPass(WorkList &work, TGPQueue &queue, ElementKind kind, bool coupling);
    void tooLong(ElementKind kind);
    void sayTooLong();

    TopologyState &m_state;
    MessageService *m_messages;
    BuildProgress *m_progress = &BuildProgress::silent();
    int m_tooLongRings = 0; // walks of this run that hit the limit
    int m_tooLongLines = 0;
    const DeviceRegistry *m_registry = nullptr;
};

} // namespace rw
