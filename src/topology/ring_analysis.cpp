#include "topology/ring_analysis.h"

#include "common/errors.h"
#include "common/services.h"
#include "devices/registry.h"
#include "topology/link_model.h"

#include <QUuid>
#include <QHash>
#include <algorithm>
#include <vector>

namespace rw {

namespace {

// A new element name. Creating a GUID is tried a few times; an element
// whose GUID could not be made keeps an empty name.
QString newElementName()
{
    for (int attempt = 0; attempt < 11; ++attempt) {
        const QUuid id = QUuid::createUuid();
        if (!id.isNull())
            return id.toString(QUuid::WithBraces).toUpper();
    }
    return {};
}

using WalkResult = RingAnalysis::WalkResult;

bool memberListHas(const std::vector<TGpElem::Member> &members, const QString &key)
{
    return std::any_of(members.begin(), members.end(), [&](const auto &m) {
        return QString::compare(m.first, key, Qt::CaseInsensitive) == 0;
    });
}

} // namespace

// The work list of a pass: the device keys still to be analysed, in order,
// with lookups ignoring case. Keys leave it from anywhere and the positions
// behind them shift down, as in a plain list; a Fenwick tree over the
// original slots turns "position" into "slot" and back in O(log n), so that a
// pass over thousands of devices stays fast.
struct WorkList
{
    QStringList slots;                 // the keys as given, by original slot
    std::vector<char> alive;           // per slot: still in the list
    std::vector<int> tree;             // Fenwick tree of alive slots (1-based)
    QHash<QString, std::vector<int>> slotsOf; // case-folded key -> its slots, ascending
    QHash<QString, std::size_t> firstAlive;   // case-folded key -> index into slotsOf of the first alive one
    int count = 0;

    void assign(const QStringList &devices)
    {
        slots = devices;
        const int n = int(devices.size());
        alive.assign(std::size_t(n), 1);
        tree.assign(std::size_t(n) + 1, 0);
        for (int i = 1; i <= n; ++i) { // O(n) build
            tree[std::size_t(i)] += 1;
            const int parent = i + (i & -i);
            if (parent <= n)
                tree[std::size_t(parent)] += tree[std::size_t(i)];
        }
        slotsOf.clear();
        firstAlive.clear();
        for (int i = 0; i < n; ++i)
            slotsOf[devices.at(i).toCaseFolded()].push_back(i);
        count = n;
    }
    int size() const { return count; }
    // Alive slots before slot s: its position in the list.
    int positionOf(int slot) const
    {
        int sum = 0;
        for (int i = slot; i > 0; i -= i & -i)
            sum += tree[std::size_t(i)];
        return sum;
    }
    // The slot at position p (0-based).
    int slotAt(int p) const
    {
        int pos = 0;
        int remaining = p + 1;
        int step = 1;
        while (step * 2 <= int(alive.size()))
            step *= 2;
        for (; step > 0; step /= 2) {
            const int next = pos + step;
            if (next <= int(alive.size()) && tree[std::size_t(next)] < remaining) {
                pos = next;
                remaining -= tree[std::size_t(next)];
            }
        }
        return pos; // 0-based slot
    }
    const QString &at(int p) const { return slots.at(slotAt(p)); }
    int indexOf(const QString &key) const
    {
        const QString folded = key.toCaseFolded();
        const auto it = slotsOf.constFind(folded);
        if (it == slotsOf.constEnd())
            return -1;
        std::size_t k = firstAlive.value(folded, 0);
        while (k < it->size() && !alive[std::size_t((*it)[k])])
            ++k;
        const_cast<WorkList *>(this)->firstAlive.insert(folded, k); // dead slots never come back
        return k < it->size() ? positionOf((*it)[k]) : -1;
    }
    QString takeAt(int p)
    {
        const int slot = slotAt(p);
        alive[std::size_t(slot)] = 0;
        for (int i = slot + 1; i <= int(alive.size()); i += i & -i)
            tree[std::size_t(i)] -= 1;
        --count;
        return slots.at(slot);
    }
    void clear() { assign({}); }
};

const Device *RingAnalysis::device(const QString &key) const
{
    return m_registry ? m_registry->FindDevice(key) : nullptr;
}

void RingAnalysis::tooLong(ElementKind kind)
{
    // Counted here, said once when the run ends: a plant with one long loop
    // would otherwise stop the operator with a box for every device on it.
    ++(kind == ElementKind::Ring ? m_tooLongRings : m_tooLongLines);
}

void RingAnalysis::sayTooLong()
{
    const int walks = m_tooLongRings + m_tooLongLines;
    if (!m_messages || walks == 0)
        return;
    QString text = m_tooLongRings > 0 ? QStringLiteral("Sorry, the most supports for %1 devices.").arg(kMaxWalk)
                                      : QStringLiteral("Sorry, most of the device support for: ") +
                                            QString::number(kMaxWalk);
    if (walks > 1)
        text += QStringLiteral(" (%1 walks stopped at the limit)").arg(walks);
    m_messages->plain(text);
}

WalkResult RingAnalysis::WalkLinks(const QString &start, const QString &first, const QString &rid, bool coupling,
                                   ElementKind kind, std::vector<TGpElem::Member> &members, int dir)
{
    const Device *s = device(start);
    if (!s || !IsNeighbourKey(first))
        return WalkResult::Failed;
    return walk(*s, NeighbourOfText(first), attributeInt(rid, kNoNumber), coupling, kind, members, dir);
}

WalkResult RingAnalysis::walk(const Device &start, quint64 first, qint32 rid, bool coupling, ElementKind kind,
                              std::vector<TGpElem::Member> &members, int dir)
{
    const qint32 expectedType = coupling ? 1 : 0;
    const Device *prev = &start;
    quint64 cur = first;
    int position = kMaxWalk + dir;
    int step = 2;
    int taken = 1;
    // A slot's neighbour is the previous device when it names it.
    auto names = [](const Device &d, int slot, int which, const Device &other) {
        return other.macKey && d.has(attr::neighbour(slot, which)) && d.link(slot, which).neighbour == other.mac;
    };
    for (;;) {
        // 1. The current device must exist.
        const Device *g = cur == 0 ? nullptr : m_registry->FindByMac(cur);
        if (!g)
            return WalkResult::Failed;

        // 2. It must have ring slots.
        int m = g->ringNum == kNoNumber ? -1 : g->ringNum;
        if (m <= 0)
            return WalkResult::Failed;
        m = std::min(m, kAnalysisSlots);

        // 3. The slot through which the walk goes on: the first that fits.
        bool matched = false;
        quint64 next = 0;
        for (int k = 1; k <= m && !matched; ++k) {
            const bool first1 = names(*g, k, 0, *prev);
            const bool second1 = names(*g, k, 1, *prev);
            const qint32 slotRid = g->has(attr::ringId(k)) ? g->ring(k).ringId : kNoNumber;
            const qint32 slotType = g->has(attr::ringType(k)) ? g->ring(k).ringType : kNoNumber;
            if (kind == ElementKind::Line && coupling) {
                // A coupling line reaches one device in each direction.
                if (first1 && slotRid == rid && slotType == 1) {
                    if (!memberListHas(members, g->key))
                        members.emplace_back(g->key, position);
                    return WalkResult::Done;
                }
                continue;
            }
            if (!(first1 || second1))
                continue;
            if (kind == ElementKind::Ring && slotRid != rid)
                continue;
            if (slotType != expectedType)
                continue;
            const int other = first1 ? 1 : 0;
            next = g->has(attr::neighbour(k, other)) ? g->link(k, other).neighbour : 0;
            matched = true;
        }

        // 4. Nowhere to go.
        if (!matched)
            return kind == ElementKind::Ring ? WalkResult::Failed : WalkResult::LineEnded;
        // 5. Back at the start: the ring closed (or the line led home).
        if (g == &start)
            return WalkResult::Done;
        // 6. A line that runs into itself ends there.
        if (kind == ElementKind::Line && memberListHas(members, g->key))
            return WalkResult::Done;
        // 7. Take the device and go on.
        members.emplace_back(g->key, position);
        ++step;
        position += dir * step;
        prev = g;
        cur = next;
        ++taken;
        // 8. Within the limit, go round again.
        if (taken > kMaxWalk) {
            tooLong(kind);
            return WalkResult::Failed;
        }
    }
}

WalkResult RingAnalysis::AnalyseFrom(TGPQueue &queue, const QString &startText, ElementKind kind, bool coupling)
{
    WalkResult result = WalkResult::Failed;
    const QString start = startText.trimmed();
    if (!IsNeighbourKey(start))
        return WalkResult::Failed;
    const Device *g = device(start);
    if (!g)
        return WalkResult::Failed;
    int n = g->ringNum == kNoNumber ? -1 : g->ringNum;
    if (n <= 0)
        return WalkResult::Failed;
    n = std::min(n, kAnalysisSlots);

    bool anyNeighbour = false;
    for (int k = 1; k <= n && !anyNeighbour; ++k)
        anyNeighbour = g->hasNeighbour(k, 0) || g->hasNeighbour(k, 1);
    if (!anyNeighbour)
        return WalkResult::Failed;

    for (int k = 1; k <= n; ++k) {
        std::vector<TGpElem::Member> members{{start, kMaxWalk}};
        const quint64 key1 = g->hasNeighbour(k, 0) ? g->link(k, 0).neighbour : 0;
        const quint64 key2 = g->hasNeighbour(k, 1) ? g->link(k, 1).neighbour : 0;
        const qint32 ridNumber = g->has(attr::ringId(k)) ? g->ring(k).ringId : kNoNumber;
        const QString rid = ridNumber == kNoNumber ? QString() : QString::number(ridNumber);
        bool create = false;
        if (kind == ElementKind::Ring) {
            if (key1 != 0 && (coupling || key2 != 0)) {
                const WalkResult r = walk(*g, key1, ridNumber, coupling, ElementKind::Ring, members, +1);
                create = r == WalkResult::Done && members.size() > 1;
            }
        } else {
            if (key1 != 0)
                walk(*g, key1, ridNumber, coupling, ElementKind::Line, members, +1);
            if (key2 != 0)
                walk(*g, key2, ridNumber, coupling, ElementKind::Line, members, -1);
            create = members.size() > 1;
        }
        if (!create)
            continue;

        auto element = std::make_unique<TGpElem>();
        element->Name = newElementName();
        element->Kind = kind;
        element->StartKey = start;
        element->RingId = rid;
        const QString f = coupling ? QStringLiteral("-1") : QStringLiteral("0");
        if (kind == ElementKind::Ring)
            element->Description = QStringLiteral("RingTP: ") + f + QStringLiteral("Ring: ") + start +
                                   QStringLiteral(",Rid: ") + rid;
        else
            element->Description = QStringLiteral("LineTP: ") + f + QStringLiteral("Line: ") + start +
                                   QStringLiteral(", LiD: ") + rid;
        std::stable_sort(members.begin(), members.end(),
                         [](const auto &a, const auto &b) { return a.second < b.second; });
        element->setMembers(std::move(members));
        queue.Add(std::move(element));
        result = WalkResult::Done;
    }
    return result;
}

void RingAnalysis::runPass(WorkList &work, TGPQueue &queue, ElementKind kind, bool coupling)
{
    for (int idx = work.size() - 1; idx >= 0; --idx) {
        const int before = queue.Count();
        if (AnalyseFrom(queue, work.at(idx), kind, coupling) == WalkResult::Done) {
            for (int e = before; e < queue.Count(); ++e) {
                const TGpElem *element = queue.Get(e);
                for (int m = element->count() - 1; m >= 0; --m) {
                    const int at = work.indexOf(element->member(m));
                    if (at >= 0)
                        m_state.analysed.append(work.takeAt(at));
                }
                m_progress->post();
            }
        }
        // Members taken out ahead of idx shift the rest down.
        if (work.size() < idx)
            idx = work.size();
    }
}

bool RingAnalysis::AnalyseTopology(const QStringList &devices)
{
    if (!m_registry || devices.isEmpty())
        return false;
    m_tooLongRings = m_tooLongLines = 0;
    struct SayOnce
    {
        RingAnalysis &a;
        ~SayOnce() { a.sayTooLong(); }
    } sayOnce{*this};
    WorkList work;
    try {
        m_state.analysed.clear();
        m_state.singlePoints.clear();
        m_state.rings.Clear();
        m_state.couplingLines.Clear();
        m_state.lines.Clear();
        m_state.layout.clear();

        // Pass 1: coupling lines. Their members stay in the rest of the run.
        work.assign(devices);
        m_state.analysed.clear();
        runPass(work, m_state.couplingLines, ElementKind::Line, true);

        // Pass 2: rings, on all devices again.
        work.assign(devices);
        m_state.analysed.clear();
        runPass(work, m_state.rings, ElementKind::Ring, false);

        // Pass 3: lines, on what the rings left.
        runPass(work, m_state.lines, ElementKind::Line, false);

        // Pass 4: whatever is left stands alone.
        for (int idx = int(work.size()) - 1; idx >= 0; --idx) {
            const QString key = work.takeAt(idx);
            m_state.analysed.append(key);
            m_state.singlePoints.append(key);
            if (idx % 20 == 0)
                m_progress->post();
        }

        // Every device must have ended up somewhere.
        qint64 total = 0;
        for (int i = 0; i < m_state.rings.Count(); ++i)
            total += m_state.rings.Get(i)->count();
        for (int i = 0; i < m_state.lines.Count(); ++i)
            total += m_state.lines.Get(i)->count();
        if (total + m_state.singlePoints.size() < devices.size()) {
            m_state.layout.clear();
            return false;
        }
        if (m_state.analysed.count() != devices.size()) {
            m_state.layout.clear();
            return false;
        }
        m_state.layout.assign(std::size_t(m_state.analysed.count()), LayoutEntry{});
        return true;
    } catch (const std::exception &e) {
        m_state.layout.clear();
        work.clear();
        const QString reason = ErrorText(e);
        if (m_messages)
            m_messages->plain(QStringLiteral("Error in processing topological graph , reason: ") + reason);
        return false;
    }
}

} // namespace rw
