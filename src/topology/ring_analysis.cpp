#include "topology/ring_analysis.h"

#include "common/errors.h"
#include "common/services.h"
#include "topology/diagram/diagram_document.h"
#include "topology/link_model.h"

#include <QUuid>
#include <algorithm>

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

bool memberListHas(const std::vector<std::pair<QString, int>> &members, const QString &key)
{
    return std::any_of(members.begin(), members.end(), [&](const auto &m) {
        return QString::compare(m.first, key, Qt::CaseInsensitive) == 0;
    });
}

} // namespace

// The work list of a pass: device keys with their case-folded twins, so
// that the many lookups ignoring case stay plain comparisons.
struct WorkList
{
    QStringList keys;
    QStringList folded;

    void assign(const QStringList &devices)
    {
        keys = devices;
        folded.clear();
        folded.reserve(devices.size());
        for (const QString &k : devices)
            folded << k.toCaseFolded();
    }
    int size() const { return int(keys.size()); }
    int indexOf(const QString &key) const { return int(folded.indexOf(key.toCaseFolded())); }
    QString takeAt(int i)
    {
        folded.removeAt(i);
        return keys.takeAt(i);
    }
    void clear()
    {
        keys.clear();
        folded.clear();
    }
};

TMyGroup *RingAnalysis::device(const QString &key) const
{
    if (!m_diagram)
        return nullptr;
    TMyShape *shape = m_diagram->findShape(key);
    return shape ? shape->asGroup() : nullptr;
}

void RingAnalysis::tooLong(int kind)
{
    if (!m_messages)
        return;
    if (kind == TGpElem::Ring)
        m_messages->plain(QStringLiteral("Sorry, the most supports for %1 devices.").arg(kMaxWalk));
    else
        m_messages->plain(QStringLiteral("Sorry, most of the device support for: ") +
                          QString::number(kMaxWalk));
}

int RingAnalysis::WalkLinks(const QString &start, const QString &first, const QString &rid, bool coupling,
                            int kind, std::vector<std::pair<QString, int>> &members, int dir)
{
    const QString expectedType = coupling ? QStringLiteral("1") : QStringLiteral("0");
    QString prev = start;
    QString cur = first;
    int position = kMaxWalk + dir;
    int step = 2;
    int taken = 1;
    for (;;) {
        // 1. The current device must exist.
        if (cur.trimmed().isEmpty() || !IsNeighbourKey(cur))
            return WalkFailed;
        TMyGroup *g = device(cur);
        if (!g)
            return WalkFailed;
        const TUserData &data = g->userData();

        // 2. It must have ring slots.
        int m = attributeInt(data.get(QStringLiteral("RingNum")), -1);
        if (m <= 0)
            return WalkFailed;
        m = std::min(m, kAnalysisSlots);

        // 3. The slot through which the walk goes on: the first that fits.
        bool matched = false;
        QString next;
        for (int k = 1; k <= m && !matched; ++k) {
            const QString d1 = data.get(portKeys(slotPortLetter(k, 0)).device);
            const QString d2 = data.get(portKeys(slotPortLetter(k, 1)).device);
            const QString slotRid = data.get(ridKey(k));
            const QString slotType = data.get(rtpKey(k));
            if (kind == TGpElem::Line && coupling) {
                // A coupling line reaches one device in each direction.
                if (d1 == prev && slotRid == rid && slotType == QLatin1String("1")) {
                    if (!memberListHas(members, cur))
                        members.emplace_back(cur, position);
                    return WalkDone;
                }
                continue;
            }
            if (!(d1 == prev || d2 == prev))
                continue;
            if (kind == TGpElem::Ring && slotRid != rid)
                continue;
            if (slotType != expectedType)
                continue;
            next = d1 == prev ? d2 : d1;
            matched = true;
        }

        // 4. Nowhere to go.
        if (!matched)
            return kind == TGpElem::Ring ? WalkFailed : WalkLineEnded;
        // 5. Back at the start: the ring closed (or the line led home).
        if (cur == start)
            return WalkDone;
        // 6. A line that runs into itself ends there.
        if (kind == TGpElem::Line && memberListHas(members, cur))
            return WalkDone;
        // 7. Take the device and go on.
        members.emplace_back(cur, position);
        ++step;
        position += dir * step;
        prev = cur;
        cur = next;
        ++taken;
        // 8. Within the limit, go round again.
        if (taken > kMaxWalk) {
            tooLong(kind);
            return WalkFailed;
        }
    }
}

int RingAnalysis::AnalyseFrom(TGPQueue &queue, const QString &startText, int kind, bool coupling)
{
    int result = WalkFailed;
    const QString start = startText.trimmed();
    if (!IsNeighbourKey(start))
        return WalkFailed;
    TMyGroup *g = device(start);
    if (!g)
        return WalkFailed;
    const TUserData &data = g->userData();
    int n = attributeInt(data.get(QStringLiteral("RingNum")), -1);
    if (n <= 0)
        return WalkFailed;
    n = std::min(n, kAnalysisSlots);

    bool anyNeighbour = false;
    for (int k = 1; k <= n && !anyNeighbour; ++k) {
        for (int which = 0; which < 2; ++which) {
            if (IsNeighbourKey(data.get(portKeys(slotPortLetter(k, which)).device).trimmed().toUpper()))
                anyNeighbour = true;
        }
    }
    if (!anyNeighbour)
        return WalkFailed;

    for (int k = 1; k <= n; ++k) {
        std::vector<std::pair<QString, int>> members{{start, kMaxWalk}};
        const QString key1 = data.get(portKeys(slotPortLetter(k, 0)).device).trimmed().toUpper();
        const QString key2 = data.get(portKeys(slotPortLetter(k, 1)).device).trimmed().toUpper();
        const QString rid = data.get(ridKey(k)).trimmed();
        bool create = false;
        if (kind == TGpElem::Ring) {
            if (IsNeighbourKey(key1) && (coupling || IsNeighbourKey(key2))) {
                const int r = WalkLinks(start, key1, rid, coupling, TGpElem::Ring, members, +1);
                create = r == WalkDone && members.size() > 1;
            }
        } else {
            if (IsNeighbourKey(key1))
                WalkLinks(start, key1, rid, coupling, TGpElem::Line, members, +1);
            if (IsNeighbourKey(key2))
                WalkLinks(start, key2, rid, coupling, TGpElem::Line, members, -1);
            create = members.size() > 1;
        }
        if (!create)
            continue;

        auto element = std::make_unique<TGpElem>();
        element->Name = newElementName();
        element->Kind = quint8(kind == TGpElem::Ring ? TGpElem::Ring : TGpElem::Line);
        element->StartKey = start;
        element->RingId = rid;
        const QString f = coupling ? QStringLiteral("-1") : QStringLiteral("0");
        if (kind == TGpElem::Ring)
            element->Description = QStringLiteral("RingTP: ") + f + QStringLiteral("Ring: ") + start +
                                   QStringLiteral(",Rid: ") + rid;
        else
            element->Description = QStringLiteral("LineTP: ") + f + QStringLiteral("Line: ") + start +
                                   QStringLiteral(", LiD: ") + rid;
        std::stable_sort(members.begin(), members.end(),
                         [](const auto &a, const auto &b) { return a.second < b.second; });
        element->Members = std::move(members);
        queue.Add(std::move(element));
        result = WalkDone;
    }
    return result;
}

void RingAnalysis::runPass(WorkList &work, TGPQueue &queue, int kind, bool coupling)
{
    for (int idx = work.size() - 1; idx >= 0; --idx) {
        const int before = queue.Count();
        if (AnalyseFrom(queue, work.keys.at(idx), kind, coupling) == WalkDone) {
            for (int e = before; e < queue.Count(); ++e) {
                const TGpElem *element = queue.Get(e);
                for (int m = element->count() - 1; m >= 0; --m) {
                    const int at = work.indexOf(element->member(m));
                    if (at >= 0)
                        m_state.analysed.append(work.takeAt(at));
                }
                m_hooks.post();
            }
        }
        // Members taken out ahead of idx shift the rest down.
        if (work.size() < idx)
            idx = work.size();
    }
}

bool RingAnalysis::AnalyseTopology(const QStringList &devices)
{
    if (!m_diagram || devices.isEmpty())
        return false;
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
        runPass(work, m_state.couplingLines, TGpElem::Line, true);

        // Pass 2: rings, on all devices again.
        work.assign(devices);
        m_state.analysed.clear();
        runPass(work, m_state.rings, TGpElem::Ring, false);

        // Pass 3: lines, on what the rings left.
        runPass(work, m_state.lines, TGpElem::Line, false);

        // Pass 4: whatever is left stands alone.
        for (int idx = int(work.size()) - 1; idx >= 0; --idx) {
            const QString key = work.takeAt(idx);
            m_state.analysed.append(key);
            m_state.singlePoints.append(key);
            if (idx % 20 == 0)
                m_hooks.post();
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
        const QString reason = dynamic_cast<const Error *>(&e) ? static_cast<const Error &>(e).message()
                                                               : QString::fromUtf8(e.what());
        if (m_messages)
            m_messages->plain(QStringLiteral("Error in processing topological graph , reason: ") + reason);
        return false;
    }
}

} // namespace rw
