// ringwatch-cli: the console's core without a window.
//
//   ringwatch-cli [--home DIR] [--bind IP] search [--type 00|11|12] [--json]
//
// Exit codes: 0 after a completed search (also when nothing answered), 1 for
// a wrong command line, 2 when the endpoint cannot be opened or a frame
// cannot be sent.

#include "cli/cli_session.h"
#include "common/errors.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

const char kUsage[] = "usage: ringwatch-cli [--home DIR] [--bind IP] search [--type 00|11|12] [--json]\n";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const rw::cli::Options options =
        rw::cli::ParseOptions(QCoreApplication::arguments(), QCoreApplication::applicationDirPath());
    if (!options.error.isEmpty()) {
        if (options.error == QLatin1String("usage")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::fprintf(stderr, "ringwatch-cli: %s\n%s", qPrintable(options.error), kUsage);
        return 1;
    }

    if (options.command == QLatin1String("topology")) {
        std::fputs("ringwatch-cli: the topology command is not part of this build yet\n", stderr);
        return 1;
    }

    rw::cli::Session session(options);
    try {
        session.Search();
    } catch (const rw::Error &e) {
        std::fprintf(stderr, "ringwatch-cli: %s\n", qPrintable(e.message()));
        return 2;
    }
    if (options.json)
        std::fputs(session.DevicesJson().constData(), stdout);
    else
        std::fputs(session.DevicesTable().toUtf8().constData(), stdout);
    return 0;
}
