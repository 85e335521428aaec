#pragma once

#include "topology/topology_elements.h"

#include <QString>
#include <functional>

namespace rw {

class DiagramDocument;
class MessageService;
class TMyGroup;
struct WorkList;

// How the topology code reaches the window while it works. Every hook may
// be empty (headless runs, tests).
struct TopologyHooks
{
    // Posts the console message (WParam 3333) so the window processes
    // pending messages soon.
    std::function<void()> postConsoleMessage;
    // Processes pending messages at once (or sends the console message).
    std::function<void()> processEvents;
    // The wait dialog's caption.
    std::function<void(const QString &)> caption;
    // The hidden test memo.
    std::function<void()> clearMemo;
    std::function<void(const QString &)> memoLine;
    std::function<bool()> testMode;

    void post() const
    {
        if (postConsoleMessage)
            postConsoleMessage();
    }
    void process() const
    {
        if (processEvents)
            processEvents();
    }
};

// Sorts the devices of the diagram into rings, coupling lines, lines and
// single points by following the neighbour keys of their ring slots.
class RingAnalysis
{
public:
    // A walk gives up when it would take more devices than this; it is also
    // the position number of the start device.
    static constexpr int kMaxWalk = 500;
    // Only the first four ring slots take part in the analysis.
    static constexpr int kAnalysisSlots = 4;

    // Results of WalkLinks and AnalyseFrom.
    enum WalkResult { WalkLineEnded = 1, WalkDone = 2, WalkFailed = 4 };

    RingAnalysis(TopologyState &state, MessageService *messages, const TopologyHooks &hooks)
        : m_state(state), m_messages(messages), m_hooks(hooks)
    {
    }

    void setDiagram(DiagramDocument *diagram) { m_diagram = diagram; }
    DiagramDocument *diagram() const { return m_diagram; }

    // Fills the queues, the analysed list and the single points and sizes
    // the layout table. False (layout table empty) when it failed.
    bool AnalyseTopology(const QStringList &devices);
    // Walks every analysed slot of one device; 2 when it added an element
    // to the queue, else 4.
    int AnalyseFrom(TGPQueue &queue, const QString &startText, int kind, bool coupling);
    // Follows the neighbours from start through first; fills members with
    // the devices reached and their position numbers.
    int WalkLinks(const QString &start, const QString &first, const QString &rid, bool coupling, int kind,
                  std::vector<std::pair<QString, int>> &members, int dir);

private:
    TMyGroup *device(const QString &key) const;
    // One pass over the work list from its end: every element found takes
    // its members out of the work list into the analysed list.
    void runPass(WorkList &work, TGPQueue &queue, int kind, bool coupling);
    void tooLong(int kind);

    TopologyState &m_state;
    MessageService *m_messages;
    const TopologyHooks &m_hooks;
    DiagramDocument *m_diagram = nullptr;
};

} // namespace rw
