#pragma once

#include <QString>
#include <functional>

namespace rw {

struct CommandLine
{
    QString home;        // --home DIR (empty: the executable's folder)
    QString bindAddress; // --bind IP
    bool search = false; // --search: start a search once the window shows (demos)
    QString error;       // set when the arguments cannot be used
};

CommandLine ParseCommandLine(const QStringList &args, const QString &executableDir);

class MessageBoxes;

// The console's process body: single instance, data module, main window, loop.
// prepareBoxes, when given, sets the message boxes up before anything is
// shown (the scripted test build of the program).
int RunConsole(int argc, char **argv, const std::function<void(MessageBoxes &)> &prepareBoxes = {});

} // namespace rw
