#pragma once

#include <QObject>
#include <QString>
#include <gtest/gtest.h>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace rwtest {

// A named component of a window or dialog (found by its objectName),
// for tests that look at what the window keeps private. A missing one fails
// the test.
template <typename T> T *part(const QObject &owner, const char *name)
{
    T *found = owner.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        ADD_FAILURE() << "no component named " << name;
    return found;
}

} // namespace rwtest
