#pragma once

#include "common/app_home.h"

#include <QTemporaryDir>

namespace rwtest {

// A private app home for one test: a temporary folder with a fresh copy of
// the sys/ folder the build laid out (or an empty one).
class TempHome
{
public:
    enum Contents { WithSys, EmptySys, NoSys };
    explicit TempHome(Contents contents = WithSys);

    rw::AppHome home() const { return rw::AppHome(m_dir.path()); }
    QString path() const { return m_dir.path(); }
    QString sysFile(const QString &name) const { return home().sysFile(name); }

private:
    QTemporaryDir m_dir;
};

// Copies the build's sys/ folder into dir/sys.
bool copyFreshSys(const QString &dir);

} // namespace rwtest
