#pragma once

#include <QDir>
#include <QString>

namespace rw {

// The app home: the folder that holds sys/ (the executable's folder unless
// --home names another). Every file of the console is found through it.
class AppHome
{
public:
    AppHome() = default;
    explicit AppHome(const QString &root) : m_root(QDir::cleanPath(QDir(root).absolutePath())) {}

    QString root() const { return m_root; }
    // The folder with a trailing separator, as the console's own paths expect.
    QString rootWithSlash() const { return m_root.endsWith('/') ? m_root : m_root + '/'; }
    QString sysDir() const { return rootWithSlash() + QStringLiteral("sys"); }
    QString sysFile(const QString &name) const { return sysDir() + '/' + name; }
    QString file(const QString &relative) const { return rootWithSlash() + relative; }

    QString settingsFile() const { return sysFile(QStringLiteral("System.dt")); }
    QString databaseFile() const { return sysFile(QStringLiteral("TWdata.adt")); }
    QString errorLogFile() const { return sysFile(QStringLiteral("SysErrorMsg.dt")); }
    QString shapeLibraryFile() const { return sysFile(QStringLiteral("NewTarnwickLib.lib")); }
    QString manualListFile() const { return sysFile(QStringLiteral("IpList.dt")); }

private:
    QString m_root;
};

} // namespace rw
