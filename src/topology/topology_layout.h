#pragma once

#include "topology/ring_analysis.h"
#include "topology/topology_elements.h"

#include <QHash>
#include <QString>
#include <initializer_list>
#include <vector>
#include <QStringList>

namespace rw {

class DiagramDocument;

// Gives every analysed device a place: coupled rings side by side, the
// other rings and the lines alternating between a left and a right column,
// single points in rows of eight at the bottom; then moves the shapes.
// Works in single precision, as it always has.
class TopologyLayout
{
public:
    static constexpr float kColumnPitch = 90;
    static constexpr float kRowPitch = 60;
    static constexpr float kLeftDown = 235;   // side-1 loop: first column, going down
    static constexpr float kLeftBottom = 145; // side-1 loop: bottom row
    static constexpr float kLeftUp = 55;      // side-1 loop: third column, going up
    static constexpr float kRightOrigin = 505;
    static constexpr float kTopMargin = 50;
    static constexpr float kFirstColumn = 55;
    static constexpr int kSinglesPerRow = 8;
    static constexpr float kGrowThreshold = 2000;
    static constexpr float kGrowMargin = 600;
    static constexpr double kApplyMarginX = 80;
    static constexpr double kApplyMarginY = 150;

    enum Side { Left = 1, Right = 2 };

    // Two rings joined by two coupling lines: where each line meets each ring.
    struct CoupledPair
    {
        QString ring1, ring2; // element names
        QString line1, line2;
        int line1AtRing1 = 0, line2AtRing1 = 0; // member index in ring 1
        int line1AtRing2 = 0, line2AtRing2 = 0; // member index in ring 2
    };
    // A ring that shares one member with another element (the member's index
    // in the ring and in the element), or two rings joined by a two-member
    // coupling line (the member index of each end in its ring).
    struct JoinedRing
    {
        QString ring;
        int atElement = 0;
        int atRing = 0;
    };
    struct JoinedPair
    {
        QString ring1, ring2;
        int atRing1 = 0, atRing2 = 0;
    };

    explicit TopologyLayout(TopologyState &state) : m_state(state) {}

    void setDiagram(DiagramDocument *diagram) { m_diagram = diagram; }
    // Where a run reports; silent until set.
    void setProgress(BuildProgress *progress) { m_progress = progress ? progress : &BuildProgress::silent(); }

    // Fills the layout table from the queues.
    void LayoutTopology();
    // Lays out one element starting at member s; the Y cursor moves below it.
    void PlaceElement(TGpElem *element, int s, int side, bool force, float &yCursor, float yOrigin,
                      float xOrigin);
    // Member a first, then back to the first member, then from the last
    // member back to a + 1.
    static void ReverseFrom(TGpElem *element, int a);
    // The indices in B of the members of A that B holds, in A's order.
    static bool CommonMembers(const TGpElem &a, const TGpElem &b, QList<int> &result);
    // Two unplaced rings joined by two unplaced two-member coupling lines.
    bool FindCoupledPair(CoupledPair &result) const;
    // An unplaced ring from index first on that shares exactly one member
    // with the element.
    bool FindJoinedRing(const TGpElem &element, int first, JoinedRing &result) const;
    // Two unplaced rings joined by the two-member coupling line.
    bool FindJoinedPair(const TGpElem &line, JoinedPair &result) const;
    // Moves every laid out device shape to its place.
    void ApplyLayout();
    // The canvas grows when the layout ended far down.
    void GrowCanvas(float yCursor);

    // Names placed by the last run (elements and coupling lines).
    const NameSet &placed() const { return m_placed; }

private:
    void write(const QString &key, float x, float y, bool force);
    bool isPlaced(const TGpElem *e) const;
    // Lookups the pair searches make thousands of times, built once a run.
    void indexElements() const;
    // Indexes of the rings that hold a member of any of the elements, from
    // index `from` on, ascending.
    std::vector<int> ringsHolding(std::initializer_list<const TGpElem *> elements, int from) const;

    TopologyState &m_state;
    mutable bool m_indexed = false;
    mutable int m_firstOpenLine = 0; // coupling lines ahead of it are all placed
    mutable QHash<QString, std::vector<int>> m_ringsOf; // case-folded device key -> rings holding it
    mutable QHash<QString, std::vector<int>> m_linesOf; // ring id -> coupling lines with it
    mutable QHash<const TGpElem *, QString> m_foldedNames;
    BuildProgress *m_progress = &BuildProgress::silent();
    DiagramDocument *m_diagram = nullptr;
    NameSet m_placed;
};

} // namespace rw
