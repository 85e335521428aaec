#include "topology/topology_elements.h"

namespace rw {

QStringList TGpElem::memberKeys() const
{
    QStringList out;
    out.reserve(qsizetype(Members.size()));
    for (const auto &m : Members)
        out << m.first;
    return out;
}

int TGpElem::indexOf(const QString &key) const
{
    for (std::size_t i = 0; i < Members.size(); ++i) {
        if (QString::compare(Members[i].first, key, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

void TGPQueue::Add(std::unique_ptr<TGpElem> element)
{
    if (!element)
        return;
    Remove(element->Name);
    m_items.push_back(std::move(element));
}

void TGPQueue::Remove(const QString &name)
{
    const int i = IndexOf(name);
    if (i >= 0)
        m_items.erase(m_items.begin() + i);
}

int TGPQueue::IndexOf(const QString &name) const
{
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (QString::compare(m_items[i]->Name, name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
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
