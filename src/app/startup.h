#pragma once

#include <QString>

namespace rw {

struct CommandLine
{
    QString home;        // --home DIR (empty: the executable's folder)
    QString bindAddress; // --bind IP
    bool search = false; // --search: start a search once the window shows (demos)
    QString error;       // set when the arguments cannot be used
};

CommandLine ParseCommandLine(const QStringList &args, const QString &executableDir);

// The console's process body: single instance, data module, main window, loop.
int RunConsole(int argc, char **argv);

} // namespace rw
