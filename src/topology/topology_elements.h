#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

namespace rw {

// One topology element found by the analysis: a ring, a line or a coupling
// line, with its device keys in walk order.
struct TGpElem
{
    enum Kind : quint8 { Line = 1, Ring = 2 };

    QString Name;     // a GUID text: the element's identity
    QString StartKey; // the device the walk started from
    // Device keys with their position numbers, ascending by position.
    std::vector<std::pair<QString, int>> Members;
    quint8 Kind = Line;
    QString RingId;      // the start device's trimmed ring id of the slot that produced it
    QString Description; // shown in test mode only

    int count() const { return int(Members.size()); }
    const QString &member(int i) const { return Members[std::size_t(i)].first; }
    QStringList memberKeys() const;
    // Index of the first member equal to key ignoring case, or -1.
    int indexOf(const QString &key) const;
    bool contains(const QString &key) const { return indexOf(key) >= 0; }
};

// An ordered list that owns its elements.
class TGPQueue
{
public:
    // Replaces (frees) any element of the same name, then appends.
    void Add(std::unique_ptr<TGpElem> element);
    void Clear() { m_items.clear(); }
    void Remove(const QString &name);
    int Count() const { return int(m_items.size()); }
    // Index of the first element whose name equals name ignoring case, or -1.
    int IndexOf(const QString &name) const;
    TGpElem *Find(const QString &name) const;
    TGpElem *Get(int index) const;

private:
    std::vector<std::unique_ptr<TGpElem>> m_items;
};

// An ordered list of device keys with case-insensitive lookups that stay
// fast for thousands of devices (the first index of each key is indexed).
class KeyList
{
public:
    void clear();
    void append(const QString &key);
    int count() const { return int(m_keys.size()); }
    const QString &at(int i) const { return m_keys[i]; }
    int indexOf(const QString &key) const;
    bool contains(const QString &key) const { return indexOf(key) >= 0; }
    const QStringList &keys() const { return m_keys; }

private:
    QStringList m_keys;
    QHash<QString, int> m_first; // case-folded key -> first index
};

// A case-insensitive set of names (the layout's placed list).
class NameSet
{
public:
    void clear() { m_names.clear(); }
    void insert(const QString &name) { m_names.insert(name.toCaseFolded()); }
    bool contains(const QString &name) const { return m_names.contains(name.toCaseFolded()); }
    int count() const { return int(m_names.size()); }

private:
    QSet<QString> m_names;
};

// One device's place in the layout: the top-left corner of its shape.
// Single precision, as the layout has always worked.
struct LayoutEntry
{
    QString key;
    float X = 0;
    float Y = 0;
    bool placed() const { return Y > 0; }
};

// What one analysis run leaves behind for the layout and for the test dump.
struct TopologyState
{
    TGPQueue rings;
    TGPQueue couplingLines;
    TGPQueue lines;
    KeyList analysed; // a device's index here is its index in the layout table
    QStringList singlePoints;
    std::vector<LayoutEntry> layout;
};

} // namespace rw
