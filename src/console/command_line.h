#pragma once

#include <QString>
#include <QStringList>

namespace rw {

// The options every program of the console takes: the app home and the
// address to bind instead of the adapter's.
struct CommonOptions
{
    QString home;        // --home DIR (the caller's default until given)
    QString bindAddress; // --bind IP
};

// Takes args[i] when it is --home or --bind (with its value, i then stands on
// the value) and returns true; false for any other argument. A missing value
// or a --bind that is no IPv4 address sets error.
bool TakeCommonOption(const QStringList &args, int &i, CommonOptions &options, QString &error);

// The version every program prints for --version.
QString VersionText(const QString &program);

// Where an installed program keeps its files. The executable's folder when
// it holds sys/ (a build tree, a copy run from a stick); for a program
// installed as <prefix>/bin with its seed in <prefix>/share/ringwatch/sys,
// whose folder is not the user's to write, the user's data folder
// ($XDG_DATA_HOME/ringwatch, usually ~/.local/share/ringwatch).
QString DefaultAppHome(const QString &executableDir);
// The seed folder of an installed program (<prefix>/share/ringwatch).
QString InstalledSeedDir(const QString &executableDir);
// On the first start of an installed program: when home is the user's data
// folder and has no sys/ yet, the seed's sys/ is copied there (into a
// temporary folder renamed at the end, so a cut copy is never taken for a
// home). A home given with --home is never seeded. Empty when there was
// nothing to do or the copy is complete; else why it failed.
QString SeedAppHome(const QString &home, const QString &executableDir);

} // namespace rw
