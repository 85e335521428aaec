/*
 * Gives each test its own app home in a QTemporaryDir, optionally holding a copy of the build's
 * sys/ folder.
 */
#include "temp_home.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace rwtest {

bool copyFreshSys(const QString &dir)
{
    const QString from = QStringLiteral(RW_TEST_APP_HOME "/sys");
    const QString to = dir + QStringLiteral("/sys");
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    bool ok = true;
    while (it.hasNext()) {
        const QString src = it.next();
        const QString rel = QDir(from).relativeFilePath(src);
        const QString dst = to + '/' + rel;
        QDir().mkpath(QFileInfo(dst).path());
        // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
        QFile::remove(dst);
        // The copy comes first so that every file is still tried after a failure.
        ok = QFile::copy(src, dst) && ok;
        // Owner write is set so that tests can change files even when the source is read-only.
        QFile(dst).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    return ok;
}

TempHome::TempHome(Contents contents)
{
    if (contents == WithSys)
        copyFreshSys(m_dir.path());
    else if (contents == EmptySys)
        QDir().mkpath(m_dir.path() + QStringLiteral("/sys"));
}

} // namespace rwtest
