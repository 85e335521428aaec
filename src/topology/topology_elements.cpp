/*
 * Implements the element, queue and key list containers. Each keeps its items in order beside a
 * hash from the case-folded key or name to an index, so lookups that ignore case need no scan.
 * Appends extend the hash, and anything that moves items rebuilds it.
 */
#include "topology/topology_elements.h"

#include <algorithm>

namespace rw {

void TGpElem::setMembers(std::vector<Member> members)
{
    m_members = std::move(members);
    reindex();
}

void TGpElem::addMember(const QString &key, int position)
{
    const QString folded = key.toCaseFolded();
    // Only a key's first occurrence is indexed, so indexOf finds the lowest index of a repeated
    // device.
    if (!m_first.contains(folded))
        m_first.insert(folded, int(m_members.size()));
    m_members.emplace_back(key, position);
}

void TGpElem::reverseFrom(int a)
{
    if (a < 0 || a >= count())
        return;
    // For A B C D E and a = 1, the first reverse gives B A C D E and the second gives B A E D C.
    std::reverse(m_members.begin(), m_members.begin() + a + 1);
    std::reverse(m_members.begin() + a + 1, m_members.end());
    reindex();
}

void TGpElem::reindex()
{
    m_first.clear();
    m_first.reserve(qsizetype(m_members.size()));
    for (std::size_t i = m_members.size(); i-- > 0;)
        m_first.insert(m_members[i].first.toCaseFolded(), int(i)); // the lowest index wins
}

QStringList TGpElem::memberKeys() const
{
    QStringList out;
    out.reserve(qsizetype(m_members.size()));
    for (const Member &m : m_members)
        out << m.first;
    return out;
}

int TGpElem::indexOf(const QString &key) const
{
    return m_first.value(key.toCaseFolded(), -1);
}

void TGPQueue::Add(std::unique_ptr<TGpElem> element)
{
    if (!element)
        return;
    // Removing first keeps one element per name; a replaced element ends up at the back, not in
    // its old place.
    Remove(element->Name);
    m_byName.insert(element->Name.toCaseFolded(), int(m_items.size()));
    m_items.push_back(std::move(element));
}

void TGPQueue::Clear()
{
    m_items.clear();
    m_byName.clear();
}

void TGPQueue::Remove(const QString &name)
{
    const int i = IndexOf(name);
    if (i < 0)
        return;
    m_items.erase(m_items.begin() + i);
    // Erasing shifts every later index, so the hash is rebuilt, walking from the end so that the
    // lowest index is inserted last.
    m_byName.clear();
    for (std::size_t k = m_items.size(); k-- > 0;)
        m_byName.insert(m_items[k]->Name.toCaseFolded(), int(k));
}

int TGPQueue::IndexOf(const QString &name) const
{
    return m_byName.value(name.toCaseFolded(), -1);
}

TGpElem *TGPQueue::Find(const QString &name) const
{
    return Get(IndexOf(name));
}

TGpElem *TGPQueue::Get(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_items[std::size_t(index)].get();
}

void KeyList::clear()
{
    m_keys.clear();
    m_first.clear();
}

void KeyList::append(const QString &key)
{
    const QString folded = key.toCaseFolded();
    if (!m_first.contains(folded))
        m_first.insert(folded, int(m_keys.size()));
    m_keys.append(key);
}

int KeyList::indexOf(const QString &key) const
{
    return m_first.value(key.toCaseFolded(), -1);
}

} // namespace rw
