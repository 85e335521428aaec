/*
 * Works out where a console program keeps its files, prepares that home on the first start, and
 * reads the options every console program shares. DefaultAppHome picks either the executable's
 * folder or the user's data folder. SeedAppHome then copies the installed seed's sys/ into a home
 * that is that data folder, building the copy beside the target and renaming it at the end.
 * TakeCommonOption reads --home and --bind with their values from an argument list and moves the
 * caller's index past the value.
 */
#include "console/command_line.h"

#include "common/app_home.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QStandardPaths>

#ifndef RW_VERSION_TEXT
#error "RW_VERSION_TEXT must be defined by the build"
#endif

namespace rw {

QString VersionText(const QString &program)
{
    // RW_VERSION_TEXT must be a string literal for QStringLiteral. The result is the program name,
    // one space, then that text.
    return program + QStringLiteral(" ") + QStringLiteral(RW_VERSION_TEXT);
}

QString InstalledSeedDir(const QString &executableDir)
{
    // Example: "/usr/bin" gives "/usr/bin/../share/ringwatch", which is cleaned to
    // "/usr/share/ringwatch".
    return QDir::cleanPath(executableDir + QStringLiteral("/../share/ringwatch"));
}

QString DefaultAppHome(const QString &executableDir)
{
    // A sys/ beside the executable wins over any installed seed, so a build tree or a portable
    // copy keeps its files next to the program.
    if (QFileInfo(executableDir + QStringLiteral("/sys")).isDir())
        return executableDir;
    if (QFileInfo(InstalledSeedDir(executableDir) + QStringLiteral("/sys")).isDir()) {
        // Example: with "/usr/bin", an existing "/usr/share/ringwatch/sys" and a data location of
        // "/home/u/.local/share", the home is "/home/u/.local/share/ringwatch". When Qt reports no
        // writable data location, the executable's folder is used.
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (!data.isEmpty())
            return QDir::cleanPath(data + QStringLiteral("/ringwatch"));
    }
    return executableDir;
}

QString SeedAppHome(const QString &home, const QString &executableDir)
{
    const QString seed = InstalledSeedDir(executableDir) + QStringLiteral("/sys");
    // Seeds only the computed default home, only when that home is not the executable's folder,
    // and only when the seed exists. Any other home returns empty without touching the disk.
    if (QDir::cleanPath(home) != DefaultAppHome(executableDir) || QDir::cleanPath(home) == QDir::cleanPath(executableDir) ||
        !QFileInfo(seed).isDir())
        return {};
    const QString target = home + QStringLiteral("/sys");
    if (QFileInfo::exists(target))
        return {};
    const QString partial = home + QStringLiteral("/sys.seeding");
    // A sys.seeding left behind by a copy that did not finish is cleared first, so its files never
    // mix with this copy.
    QDir(partial).removeRecursively();
    // sys/ is the owner's alone from the start: it will hold the passwords.
    if (!QDir().mkpath(partial) ||
        !QFile::setPermissions(partial, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QStringLiteral("cannot make %1").arg(partial);
    QDirIterator it(seed, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        // relativeFilePath keeps the seed's subfolder layout, so <seed>/a/b lands at
        // <partial>/a/b.
        const QString to = partial + QLatin1Char('/') + QDir(seed).relativeFilePath(from);
        const bool ok = it.fileInfo().isDir() ? QDir().mkpath(to) : QFile::copy(from, to);
        if (!ok) {
            QDir(partial).removeRecursively();
            return QStringLiteral("cannot copy %1 to %2").arg(from, to);
        }
        // The seed is read-only for the user; the copy is theirs to write,
        // and the settings file (it will hold the passwords) theirs alone.
        if (!it.fileInfo().isDir()) {
            // Only the file whose name equals the settings file's name gets owner-only access.
            // Every other copied file is also readable by group and others.
            const bool secret =
                QFileInfo(to).fileName() == QFileInfo(AppHome(home).settingsFile()).fileName();
            QFile::setPermissions(to, secret ? QFile::ReadOwner | QFile::WriteOwner
                                             : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                   QFile::ReadOther);
        }
    }
    // Because the rename is the last step, home has no sys/ until every file is in place, and the
    // next start tries the whole seeding again.
    if (!QDir().rename(partial, target)) {
        QDir(partial).removeRecursively();
        return QStringLiteral("cannot rename %1 to %2").arg(partial, target);
    }
    return {};
}

bool TakeCommonOption(const QStringList &args, int &i, CommonOptions &options, QString &error)
{
    const QString &a = args.at(i);
    const bool home = a == QLatin1String("--home");
    if (!home && a != QLatin1String("--bind"))
        return false;
    // When --home or --bind is the last argument, error is set, true is still returned, and i is
    // left unchanged.
    if (i + 1 >= args.size()) {
        error = QStringLiteral("%1 needs a value").arg(a);
        return true;
    }
    const QString value = args.at(++i);
    if (home) {
        options.home = value;
        return true;
    }
    options.bindAddress = value;
    QHostAddress probe;
    if (!probe.setAddress(value) || probe.protocol() != QAbstractSocket::IPv4Protocol)
        error = QStringLiteral("--bind needs an IPv4 address, not '%1'").arg(value);
    return true;
}

} // namespace rw
