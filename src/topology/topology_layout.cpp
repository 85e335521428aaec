/*
 * Computes a top-left position for each analysed device in the state's layout table, then moves
 * the diagram's group shapes there. LayoutTopology places elements in passes: ring pairs joined by
 * two coupling lines, ring pairs joined by one, the remaining rings, the lines, then the single
 * points. It keeps a vertical cursor and two column origins, and records the names of placed
 * elements so that later passes skip them. The Find helpers search through indexes from device to
 * the rings holding it and from ring id to coupling lines, which LayoutTopology rebuilds at its
 * start. ApplyLayout reads only the table, so it must follow LayoutTopology.
 */
#include "topology/topology_layout.h"

#include "topology/diagram/diagram_document.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace rw {

void TopologyLayout::write(const QString &key, float x, float y, bool force)
{
    // A device's slot is its index in the analysed list; keys that were not analysed, or that lie
    // past the table's end, are ignored.
    const int idx = m_state.analysed.indexOf(key);
    if (idx < 0 || idx >= int(m_state.layout.size()))
        return;
    LayoutEntry &e = m_state.layout[std::size_t(idx)];
    // A device shared by two elements stays where the first one put it.
    if (!force && e.placed())
        return;
    e.key = key.left(32);
    e.X = x;
    e.Y = y;
}

void TopologyLayout::PlaceElement(TGpElem *element, int s, int side, bool force, float &yCursor,
                                  float yOrigin, float xOrigin)
{
    // An empty element, or a start outside its members, writes nothing and leaves yCursor as it
    // was.
    if (!element || element->members().empty() || s < 0 || s >= element->count())
        return;
    const int c = element->count();
    // Two members sit side by side on the origin row, whatever s and side are, and the cursor
    // moves down one row.
    if (c == 2) {
        write(element->member(0), xOrigin, yOrigin, force);
        write(element->member(1), xOrigin + kColumnPitch, yOrigin, force);
        yCursor += kRowPitch;
        return;
    }

    // Down the first column, along the bottom row, up the third column,
    // and the last member closes the loop on the top row.
    const int h = c / 2 + (c % 2 == 1 ? 1 : 0);
    const bool left = side == Left;
    int rememberedI = 0;
    float rememberedY = 0;
    for (int i = 1; i <= c; ++i) {
        // Counting starts at member s and wraps, so member s takes the top of the first column.
        const QString &key = element->member((s + i - 1) % c);
        float x = 0;
        float y = 0;
        if (i <= h) {
            y = yOrigin + kTopMargin + kRowPitch * float(i - 1);
            x = left ? kLeftDown : xOrigin;
        } else if (i == h + 1) {
            y = yOrigin + kTopMargin + kRowPitch * float(i - 2);
            x = left ? kLeftBottom : xOrigin + kColumnPitch;
        } else if (i == h + 2) {
            y = yOrigin + kTopMargin + kRowPitch * float(i - 3);
            x = left ? kLeftUp : xOrigin + 2 * kColumnPitch;
            rememberedI = i;
            rememberedY = y;
        } else {
            y = rememberedY - kRowPitch * float(i - rememberedI);
            x = left ? kLeftUp : xOrigin + 2 * kColumnPitch;
        }
        // Example on the right side with c = 5: h = 3, so members go down the first column on rows
        // 0 to 2, and the fourth goes to row 2 of the second column. The fifth is first put in the
        // third column, then lifted to row 0 and shifted back one column to the second.
        if (i == c) {
            y = yOrigin + kTopMargin;
            if (c >= 4 && c <= 5)
                x += left ? kColumnPitch : -kColumnPitch;
        }
        write(key, x, y, force);
    }
    // The cursor ends below the first column's h rows, measured from yOrigin rather than from its
    // old value, so callers save and restore it to put two elements on the same rows.
    yCursor = yOrigin + kTopMargin + kRowPitch * float(h);
}

void TopologyLayout::ReverseFrom(TGpElem *element, int a)
{
    if (element)
        element->reverseFrom(a);
}

bool TopologyLayout::CommonMembers(const TGpElem &a, const TGpElem &b, QList<int> &result)
{
    // result gets b's indexes of the shared devices, in a's member order; a device that a holds
    // twice is added twice.
    result.clear();
    for (const TGpElem::Member &m : a.members()) {
        const int j = b.indexOf(m.first);
        if (j >= 0)
            result.append(j);
    }
    return !result.isEmpty();
}

void TopologyLayout::indexElements() const
{
    m_ringsOf.clear();
    m_linesOf.clear();
    m_foldedNames.clear();
    const TGPQueue &rings = m_state.rings;
    for (int r = 0; r < rings.Count(); ++r)
        for (const TGpElem::Member &m : rings.Get(r)->members()) {
            std::vector<int> &list = m_ringsOf[m.first.toCaseFolded()];
            // r only grows in this loop, so checking the last entry lists each ring once per
            // device, even when the ring holds the device twice.
            if (list.empty() || list.back() != r)
                list.push_back(r);
        }
    const TGPQueue &lines = m_state.couplingLines;
    for (int l = 0; l < lines.Count(); ++l)
        m_linesOf[lines.Get(l)->RingId].push_back(l);
    m_firstOpenLine = 0;
    m_indexed = true;
}

bool TopologyLayout::isPlaced(const TGpElem *e) const
{
    // Each element's name is folded once and cached by address; the cache holds only while the
    // queues stay as they were when indexElements last ran.
    auto it = m_foldedNames.constFind(e);
    if (it == m_foldedNames.constEnd())
        it = m_foldedNames.insert(e, e->Name.toCaseFolded());
    return m_placed.containsFolded(*it);
}

std::vector<int> TopologyLayout::ringsHolding(std::initializer_list<const TGpElem *> elements, int from) const
{
    if (!m_indexed)
        indexElements();
    // Collects the rings from index from onward that share a device with any of the elements,
    // sorted and without repeats, so callers visit them in queue order.
    std::vector<int> out;
    for (const TGpElem *e : elements)
        for (const TGpElem::Member &m : e->members()) {
            const auto it = m_ringsOf.constFind(m.first.toCaseFolded());
            if (it == m_ringsOf.constEnd())
                continue;
            for (int r : *it)
                if (r >= from)
                    out.push_back(r);
        }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The walks below visit rings in queue order, as a scan of every ring would;
// they only leave out the rings that share no device with the elements
// asked about, which the scan would skip anyway.

bool TopologyLayout::FindCoupledPair(CoupledPair &result) const
{
    if (!m_indexed)
        indexElements();
    const TGPQueue &lines = m_state.couplingLines;
    const TGPQueue &rings = m_state.rings;
    // Lines are only ever placed, never freed: the placed ones at the front
    // need no second look.
    while (m_firstOpenLine < lines.Count() && isPlaced(lines.Get(m_firstOpenLine)))
        ++m_firstOpenLine;
    QList<int> common;
    for (int i = m_firstOpenLine; i < lines.Count(); ++i) {
        const TGpElem *l1 = lines.Get(i);
        if (l1->count() != 2 || isPlaced(l1))
            continue;
        // Only later lines with the same ring id are partners, so each pair is tried once, with
        // the lower index as l1.
        for (int j : m_linesOf.value(l1->RingId)) {
            if (j <= i)
                continue;
            const TGpElem *l2 = lines.Get(j);
            if (isPlaced(l2) || l2->count() != 2)
                continue;
            // R1 must share exactly one device with each line; a1 and b1 are those devices'
            // indexes in R1.
            for (int r1i : ringsHolding({l1}, 0)) {
                const TGpElem *r1 = rings.Get(r1i);
                if (isPlaced(r1))
                    continue;
                if (!CommonMembers(*l1, *r1, common) || common.size() != 1)
                    continue;
                const int a1 = common.first();
                if (!CommonMembers(*l2, *r1, common) || common.size() != 1)
                    continue;
                const int b1 = common.first();
                const QString m1 = r1->member(a1);
                const QString m2 = r1->member(b1);
                // Example: with lines l1 {X, P} and l2 {Y, Q} and an R1 holding X and Y, a later
                // R2 holding P and Q gives a2 and b2 as the indexes of P and Q in R2.
                for (int r2i : ringsHolding({l1, l2}, r1i + 1)) {
                    const TGpElem *r2 = rings.Get(r2i);
                    if (isPlaced(r2))
                        continue;
                    int a2 = -1;
                    int b2 = -1;
                    if (CommonMembers(*l1, *r2, common)) {
                        if (r2->contains(m1))
                            break; // the line runs inside one ring: not this R1
                        if (common.size() == 1)
                            a2 = common.first();
                    }
                    if (CommonMembers(*l2, *r2, common)) {
                        if (r2->contains(m2))
                            break;
                        if (common.size() == 1)
                            b2 = common.first();
                    }
                    if (a2 >= 0 && b2 >= 0) {
                        result = {r1->Name, r2->Name, l1->Name, l2->Name, a1, b1, a2, b2};
                        return true;
                    }
                }
            }
        }
    }
    return false;
}

bool TopologyLayout::FindJoinedRing(const TGpElem &m, int first, JoinedRing &result) const
{
    const TGPQueue &rings = m_state.rings;
    QList<int> common;
    // Takes the first unplaced ring from index first that shares exactly one device with m;
    // atElement is that device's first index in m, and atRing is its index in q.
    for (int qi : ringsHolding({&m}, std::max(0, first))) {
        const TGpElem *q = rings.Get(qi);
        if (isPlaced(q) || !CommonMembers(m, *q, common) || common.size() != 1)
            continue;
        const int i2 = common.first();
        result = {q->Name, m.indexOf(q->member(i2)), i2};
        return true;
    }
    return false;
}

bool TopologyLayout::FindJoinedPair(const TGpElem &m, JoinedPair &result) const
{
    if (m.count() != 2)
        return false;
    const TGPQueue &rings = m_state.rings;
    QList<int> common;
    for (int qi : ringsHolding({&m}, 0)) {
        const TGpElem *q = rings.Get(qi);
        if (isPlaced(q) || !CommonMembers(m, *q, common) || common.size() != 1)
            continue;
        const int i2 = common.first();
        const QString shared = q->member(i2);
        // Example: for a line {X, Y} whose ring q holds X only, other is Y. The first later
        // unplaced ring holding Y but not X becomes ring2, with atRing1 the index of X in q and
        // atRing2 that of Y.
        const QString other =
            QString::compare(m.member(0), shared, Qt::CaseInsensitive) == 0 ? m.member(1) : m.member(0);
        for (int ri : m_ringsOf.value(other.toCaseFolded())) {
            if (ri <= qi)
                continue;
            const TGpElem *r = rings.Get(ri);
            if (isPlaced(r) || r->contains(shared))
                continue;
            result = {q->Name, r->Name, i2, r->indexOf(other)};
            return true;
        }
    }
    return false;
}

void TopologyLayout::LayoutTopology()
{
    float yOrigin = kTopMargin;
    float yCursor = kTopMargin;
    const float side2X = kRightOrigin;
    float highY = 0;
    float xOrigin = kFirstColumn;
    float savedY = -1;
    // Each run starts with no placed elements, fresh indexes and a table of one unplaced entry per
    // analysed device, matching the indexes that write looks up.
    m_placed.clear();
    indexElements();
    m_state.layout.assign(std::size_t(m_state.analysed.count()), LayoutEntry{});

    // A: rings joined by two coupling lines, side by side, each starting
    // at the members where the coupling lines attach.
    CoupledPair pair;
    while (FindCoupledPair(pair)) {
        yOrigin = yCursor;
        xOrigin = kFirstColumn;
        savedY = -1;
        TGpElem *ring1 = m_state.rings.Find(pair.ring1);
        TGpElem *ring2 = m_state.rings.Find(pair.ring2);
        const int a1 = pair.line1AtRing1;
        const int b1 = pair.line2AtRing1;
        const int a2 = pair.line1AtRing2;
        const int b2 = pair.line2AtRing2;
        int s1 = 0;
        int s2 = 0;
        // When both rings meet the lines in the same order, each starts at its first coupling
        // member: a1 = 2, b1 = 5, a2 = 1, b2 = 3 gives s1 = 2 and s2 = 1.
        if (a1 < b1 && a2 < b2) {
            s1 = a1;
            s2 = a2;
        } else if (b1 < a1 && b2 < a2) {
            s1 = b1;
            s2 = b2;
        } else {
            // The rings run opposite ways between their coupling members:
            // turn the one whose coupling members lie far apart.
            s1 = std::min(a1, b1);
            // Example: an 8-member ring with a1 = 1 and b1 = 6 (5 apart, more than 4) is reversed
            // from 1 into old members 1 0 7 6 5 4 3 2. This puts its coupling members at 0 and 3,
            // and the ring then starts at 0.
            if (ring1 && ring1->count() / 2 < std::abs(a1 - b1)) {
                ReverseFrom(ring1, s1);
                s1 = 0;
            }
            s2 = std::min(a2, b2);
            if (ring2 && ring2->count() / 2 < std::abs(a2 - b2)) {
                ReverseFrom(ring2, s2);
                s2 = 0;
            }
        }
        if (ring1) {
            // The cursor is put back after ring1 so that ring2 starts on the same rows at the
            // second column origin; the later max keeps the lower of the two bottoms.
            const float kept = yCursor;
            PlaceElement(ring1, s1, Left, false, yCursor, yOrigin, xOrigin);
            savedY = yCursor;
            yCursor = kept;
            xOrigin = side2X;
            m_placed.insert(ring1->Name);
            m_placed.insert(pair.line1);
            m_placed.insert(pair.line2);
        }
        if (ring2) {
            PlaceElement(ring2, s2, Right, false, yCursor, yOrigin, xOrigin);
            if (savedY > yCursor)
                yCursor = savedY;
            m_placed.insert(ring2->Name);
        }
        if (!ring1 && !ring2)
            break; // nothing was placed; the same pair would be found again
        m_progress->post();
    }

    // B: rings joined by one coupling line.
    for (int i = 0; i < m_state.couplingLines.Count(); ++i) {
        TGpElem *line = m_state.couplingLines.Get(i);
        if (m_placed.contains(line->Name))
            continue;
        yOrigin = yCursor;
        xOrigin = kFirstColumn;
        savedY = -1;
        JoinedPair joined;
        if (FindJoinedPair(*line, joined)) {
            m_placed.insert(line->Name);
            // Both rings start at the devices the line joins, left and right on the same rows;
            // kept restores the cursor between them.
            float kept = yCursor;
            if (TGpElem *r1 = m_state.rings.Find(joined.ring1)) {
                kept = yCursor;
                PlaceElement(r1, joined.atRing1, Left, false, yCursor, yOrigin, xOrigin);
                savedY = yCursor;
                xOrigin = side2X;
                m_placed.insert(r1->Name);
            }
            if (TGpElem *r2 = m_state.rings.Find(joined.ring2)) {
                yCursor = kept;
                PlaceElement(r2, joined.atRing2, Right, false, yCursor, yOrigin, xOrigin);
                if (savedY > yCursor)
                    yCursor = savedY;
                m_placed.insert(r2->Name);
            }
        }
        m_progress->post();
    }

    // C: the remaining rings, alternating sides; a ring that shares one
    // device with a later ring takes that ring to its right.
    int toggle = Right;
    for (int i = 0; i < m_state.rings.Count(); ++i) {
        TGpElem *ring = m_state.rings.Get(i);
        if (m_placed.contains(ring->Name))
            continue;
        yOrigin = yCursor;
        if (toggle == Left) {
            toggle = Right;
            xOrigin = side2X;
        } else {
            toggle = Left;
            xOrigin = kFirstColumn;
        }
        m_placed.insert(ring->Name);
        JoinedRing joined;
        // A joined pair goes below the lowest point so far on either side. The ring goes on the
        // left, written with force so its devices take its positions over earlier ones. Its
        // partner goes on the right, and both start from the shared device.
        if (FindJoinedRing(*ring, i + 1, joined)) {
            if (yOrigin < highY) {
                yOrigin = highY;
                yCursor = highY;
            }
            PlaceElement(ring, joined.atElement, Left, true, yCursor, yOrigin, kFirstColumn);
            highY = std::max(highY, yCursor);
            savedY = yCursor;
            toggle = Left;
            if (TGpElem *other = m_state.rings.Find(joined.ring)) {
                PlaceElement(other, joined.atRing, Right, false, yCursor, yOrigin, side2X);
                if (savedY > yCursor)
                    yCursor = savedY;
                m_placed.insert(other->Name);
            }
            toggle = Right;
        } else {
            const float kept = yCursor;
            int start = 0;
            // The ring starts at the first member an earlier element already placed; write leaves
            // that device where it is, and the loop continues from it.
            for (int m = 0; m < ring->count(); ++m) {
                const int idx = m_state.analysed.indexOf(ring->member(m));
                if (idx >= 0 && idx < int(m_state.layout.size()) &&
                    m_state.layout[std::size_t(idx)].placed()) {
                    start = m;
                    break;
                }
            }
            PlaceElement(ring, start, toggle, false, yCursor, yOrigin, xOrigin);
            highY = std::max(highY, yCursor);
            // After a left ring the cursor goes back, so the next ring on the right shares its
            // rows; after a right ring it moves below everything placed so far.
            if (toggle == Left)
                yCursor = kept;
            else
                yCursor = std::max(yCursor, highY);
        }
        m_progress->post();
    }

    // D: lines, alternating sides below the rings.
    yCursor = std::max(yCursor, highY);
    toggle = Right;
    for (int i = 0; i < m_state.lines.Count(); ++i) {
        TGpElem *line = m_state.lines.Get(i);
        if (m_placed.contains(line->Name))
            continue;
        yOrigin = yCursor;
        if (toggle == Left) {
            toggle = Right;
            xOrigin = side2X;
        } else {
            toggle = Left;
            xOrigin = kFirstColumn;
        }
        const float kept = yCursor;
        PlaceElement(line, 0, toggle, false, yCursor, yOrigin, xOrigin);
        highY = std::max(highY, yCursor);
        if (toggle == Left)
            yCursor = kept;
        else
            yCursor = std::max(yCursor, highY);
        m_progress->post();
    }

    // E: single points, eight to a row.
    yCursor = std::max(yCursor, highY);
    for (int i = 0; i < m_state.singlePoints.size(); ++i) {
        // Example: the single at index kSinglesPerRow + 1 goes to the second column of the second
        // row below the cursor.
        const float x = kFirstColumn + kColumnPitch * float(i % kSinglesPerRow);
        const float y = yCursor + kRowPitch * float(i / kSinglesPerRow);
        write(m_state.singlePoints.at(i), x, y, false);
        yOrigin = y;
        m_progress->post();
    }

    if (yCursor < yOrigin)
        yCursor = yOrigin;
    GrowCanvas(yCursor);
}

void TopologyLayout::GrowCanvas(float yCursor)
{
    if (!m_diagram)
        return;
    // The canvas only grows, and only past the threshold; the new height is the cursor plus a
    // margin, rounded.
    if (yCursor > float(m_diagram->height()) && yCursor > kGrowThreshold)
        m_diagram->setHeight(std::round(double(yCursor + kGrowMargin)));
}

void TopologyLayout::ApplyLayout()
{
    if (!m_diagram)
        return;
    const double zoom = m_diagram->zoom();
    // Moves are made at zoom 1 and the old zoom is put back afterwards; zooms within 0.001 of 1
    // count as unzoomed.
    const bool zoomed = std::abs(zoom - 1.0) > 0.001;
    if (zoomed)
        m_diagram->setZoom(1.0);
    float maxX = 0;
    float maxY = 0;
    for (const LayoutEntry &e : m_state.layout) {
        const QString key = e.key.trimmed();
        if (key.isEmpty())
            continue; // never laid out
        TMyShape *shape = m_diagram->findShape(key);
        if (!shape || !shape->isGroup())
            continue;
        // moveBy takes an offset, so this passes the gap between the shape's current top-left
        // corner and the stored one.
        m_diagram->moveBy(shape, QPointF(double(e.X) - shape->left(), double(e.Y) - shape->top()));
        maxX = std::max(maxX, e.X);
        maxY = std::max(maxY, e.Y);
    }
    if (m_diagram->width() < double(maxX))
        m_diagram->setWidth(std::round(double(maxX)) + kApplyMarginX);
    if (m_diagram->height() < double(maxY))
        m_diagram->setHeight(std::round(double(maxY)) + kApplyMarginY);
    if (zoomed)
        m_diagram->setZoom(zoom);
    m_progress->process();
}

} // namespace rw
