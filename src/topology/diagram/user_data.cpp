#include "topology/diagram/user_data.h"

#include <QStringList>

namespace rw {

int TUserData::indexOf(const QString &key) const
{
    // A device carries about 75 keys: a plain scan beats a hash on memory and
    // is fast enough for every caller.
    for (int i = 0; i < int(m_items.size()); ++i) {
        if (m_items.at(i).first == key)
            return i;
    }
    return -1;
}

bool TUserData::add(const QString &key, const QString &value)
{
    if (indexOf(key) >= 0)
        return false;
    m_items.append({key, value});
    return true;
}

bool TUserData::set(const QString &key, const QString &value)
{
    const int i = indexOf(key);
    if (i < 0)
        return false;
    m_items[i].second = value;
    return true;
}

QString TUserData::get(const QString &key) const
{
    const int i = indexOf(key);
    return i < 0 ? QString() : m_items.at(i).second;
}

bool TUserData::remove(const QString &key)
{
    const int i = indexOf(key);
    if (i < 0)
        return false;
    m_items.removeAt(i);
    return true;
}

QStringList TUserData::keys() const
{
    QStringList out;
    out.reserve(m_items.size());
    for (const auto &item : m_items)
        out.append(item.first);
    return out;
}

} // namespace rw
