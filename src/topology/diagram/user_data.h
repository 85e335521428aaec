#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace rw {

// The per-shape key/value store. Keys compare exactly (case-sensitive) and
// keep the order in which they were added; the topology code relies on the
// difference between add (never overwrites) and set (never creates).
class TUserData
{
public:
    // Appends the pair only when the key is absent; false leaves the old value.
    bool add(const QString &key, const QString &value);
    // Replaces the value of an existing key; false when the key is absent.
    bool set(const QString &key, const QString &value);
    // The value, or the empty text when the key is absent.
    QString get(const QString &key) const;
    bool remove(const QString &key);
    bool contains(const QString &key) const { return indexOf(key) >= 0; }
    void clear() { m_items.clear(); }

    int count() const { return int(m_items.size()); }
    const QString &keyAt(int i) const { return m_items.at(i).first; }
    const QString &valueAt(int i) const { return m_items.at(i).second; }
    QStringList keys() const;

private:
    int indexOf(const QString &key) const;

    QList<QPair<QString, QString>> m_items;
};

} // namespace rw
