/*
 * Sets or clears the console's single user from the command line, using the settings of the app
 * home. RunUser clears at once on "clear"; otherwise it checks the trimmed name, reads the
 * password as one line of standard input or twice without echo on the terminal, checks it, and
 * stores it. Refused input prints its reason and gives 3; an Error from the user store gives 1.
 */
#include "cli/cli_user.h"

#include "cli/cli_session.h"
#include "common/errors.h"
#include "common/terminal_text.h"
#include "console/core_session.h"
#include "storage/settings.h"
#include "storage/users.h"

#include <cstdio>
#include <optional>
#include <string>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

namespace rw::cli {

namespace {

// Exit code for refused input; store errors give 1 instead.
constexpr int kRefused = 3;

int refuse(const QString &reason)
{
    std::fprintf(stderr, "ringwatch-cli: %s\n", qPrintable(reason));
    return kRefused;
}

// One line of standard input without its line end; nullopt at end of input.
std::optional<QString> readLine()
{
    std::string line;
    int c;
    // Tells an empty line from end of input: "\n" alone gives an empty string, while end of input
    // with nothing read gives nullopt.
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line.push_back(char(c));
    }
    if (!any)
        return std::nullopt;
    // Drops a CR so "abc\r\n" yields "abc", not a password ending in CR.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
}

// Asks on the terminal with echo off.
std::optional<QString> askHidden(const char *prompt)
{
    std::fputs(prompt, stderr);
    std::fflush(stderr);
#ifdef Q_OS_UNIX
    termios old{};
    // tcgetattr fails when standard input is not a terminal, so echo is switched off only for a
    // terminal and then restored; TCSAFLUSH also discards unread input.
    const bool tty = tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const std::optional<QString> line = readLine();
    if (tty)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
#else
    const std::optional<QString> line = readLine();
#endif
    // The Enter key was not echoed, so the next output would otherwise share the prompt's line.
    std::fputs("\n", stderr);
    return line;
}

bool isTerminal()
{
#ifdef Q_OS_UNIX
    return isatty(STDIN_FILENO) == 1;
#else
    return true;
#endif
}

} // namespace

int RunUser(Session &session)
{
    const Options &o = session.options;
    Settings settings(AppHome(o.home), &session.clock);
    UserStore users(settings);
    const QString name = o.userName.trimmed();
    try {
        // Clearing needs no name and skips every check below.
        if (o.userAction == QLatin1String("clear")) {
            users.ClearUser();
            std::fputs("no login from the next start\n", stdout);
            return 0;
        }
        if (name.isEmpty())
            return refuse(QStringLiteral("the user name is empty"));
        if (name.size() > 18)
            return refuse(QStringLiteral("the user name is longer than 18 characters"));
        std::optional<QString> password;
        if (o.passwordStdin) {
            password = readLine();
        } else {
            if (!isTerminal())
                return refuse(QStringLiteral("no terminal to ask the password on: use --password-stdin"));
            password = askHidden("password: ");
            const std::optional<QString> again = askHidden("again: ");
            // If either read hit end of input, the empty-password check below refuses it.
            if (password && again && password->trimmed() != again->trimmed())
                return refuse(QStringLiteral("the two passwords differ"));
        }
        if (!password || password->trimmed().isEmpty())
            return refuse(QStringLiteral("the password is empty"));
        // Both limits count the trimmed text; SetUser receives the password as read.
        if (password->trimmed().size() > 18)
            return refuse(QStringLiteral("the password is longer than 18 characters"));
        users.SetUser(name, *password);
    } catch (const Error &e) {
        std::fprintf(stderr, "ringwatch-cli: %s\n", TerminalSafe(e.message()).toUtf8().constData());
        return 1;
    }
    std::fprintf(stdout, "user %s stored; it logs in from the next start\n",
                 TerminalSafe(name).toUtf8().constData());
    return 0;
}

} // namespace rw::cli
