#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

namespace rw {

// What an element of the analysis is.
enum class ElementKind : quint8 { Line = 1, Ring = 2 };

// One topology element found by the analysis: a ring, a line or a coupling
// line, with its device keys in walk order.
struct TGpElem
{
    using Member = std::pair<QString, int>; // device key, position number

    QString Name;     // a GUID text: the element's identity
    QString StartKey; // the device the walk started from
    ElementKind Kind = ElementKind::Line;
    QString RingId;      // the start device's trimmed ring id of the slot that produced it
    QString Description; // shown in test mode only

    // Device keys with their position numbers, ascending by position.
    const std::vector<Member> &members() const { return m_members; }
    void setMembers(std::vector<Member> members);
    void addMember(const QString &key, int position);
    // Member a first, then back to the first member, then from the last
    // member back to a + 1. Nothing for an a out of range.
    void reverseFrom(int a);

    int count() const { return int(m_members.size()); }
    const QString &member(int i) const { return m_members[std::size_t(i)].first; }
    QStringList memberKeys() const;
    // Index of the first member equal to key ignoring case, or -1. Looked up
    // in an index of the members, not by walking them.
    int indexOf(const QString &key) const;
    bool contains(const QString &key) const { return indexOf(key) >= 0; }

private:
    void reindex();

    std::vector<Member> m_members;
    QHash<QString, int> m_first; // case-folded key -> first index
};

// An ordered list that owns its elements.
class TGPQueue
{
public:
    // Replaces (frees) any element of the same name, then appends.
    void Add(std::unique_ptr<TGpElem> element);
    void Clear();
    void Remove(const QString &name);
    int Count() const { return int(m_items.size()); }
    // Index of the first element whose name equals name ignoring case, or -1.
    int IndexOf(const QString &name) const;
    TGpElem *Find(const QString &name) const;
    TGpElem *Get(int index) const;

private:
    std::vector<std::unique_ptr<TGpElem>> m_items;
    QHash<QString, int> m_byName; // case-folded name -> index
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
    // For a name folded already (QString::toCaseFolded).
    bool containsFolded(const QString &folded) const { return m_names.contains(folded); }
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
