/*
 * Turns the program's argument list into a SimCommandLine: plant source, output choices, server
 * options and simulator Settings. Arguments are read left to right from index 1, skipping the
 * program name. Parsing stops at the first error, which is left in cl.error as a message for the
 * user. A repeated option overwrites the earlier value, and SimUsage gives the matching help text.
 */
#include "sim/sim_options.h"

namespace rw::sim {

SimCommandLine ParseSimCommandLine(const QStringList &args)
{
    SimCommandLine cl;
    for (int i = 1; i < args.size() && cl.error.isEmpty(); ++i) {
        const QString &a = args.at(i);
        // Consumes the next argument as this option's value by advancing i, so the loop skips it;
        // with none left it sets the error and returns an empty string.
        auto value = [&]() -> QString {
            if (i + 1 >= args.size()) {
                cl.error = QStringLiteral("%1 needs a value").arg(a);
                return {};
            }
            return args.at(++i);
        };
        // Bounds are inclusive, and an error already set by value() is kept, not overwritten. On
        // failure the returned number is meaningless, but the loop ends before it matters because
        // cl.error is no longer empty.
        auto number = [&](qint64 min, qint64 max) -> qint64 {
            const QString v = value();
            bool ok = false;
            const qint64 n = v.toLongLong(&ok);
            if (cl.error.isEmpty() && (!ok || n < min || n > max))
                cl.error = QStringLiteral("%1 needs a number from %2 to %3, not '%4'")
                               .arg(a)
                               .arg(min)
                               .arg(max)
                               .arg(v);
            return n;
        };
        if (a == QLatin1String("--plant")) {
            cl.plantFile = value();
        } else if (a == QLatin1String("--gen")) {
            cl.genSpec = value();
        } else if (a == QLatin1String("--dump-plant")) {
            cl.dumpFile = value();
        } else if (a == QLatin1String("--list-addresses")) {
            cl.listAddresses = true;
        } else if (a == QLatin1String("--seed")) {
            // Stored for the generator and copied into the server options.
            cl.seed = quint32(number(0, 0xFFFFFFFFLL));
            cl.server.seed = cl.seed;
        } else if (a == QLatin1String("--bind")) {
            const QString v = value();
            // setAddress fails on unparseable text; an IPv6 address parses but is rejected by the
            // protocol check.
            if (!cl.server.bind.setAddress(v) || cl.server.bind.protocol() != QAbstractSocket::IPv4Protocol)
                cl.error = QStringLiteral("--bind needs an IPv4 address, not '%1'").arg(v);
        } else if (a == QLatin1String("--port")) {
            cl.server.port = quint16(number(0, 65535));
        } else if (a == QLatin1String("--http-port")) {
            cl.server.httpPort = int(number(0, 65535));
        } else if (a == QLatin1String("--console-port")) {
            // Unlike --port and --http-port, this range starts at 1.
            cl.settings.consolePort = quint16(number(1, 65535));
        } else if (a == QLatin1String("--answer-to")) {
            const QString v = value();
            if (v == QLatin1String("sender"))
                cl.settings.answerBroadcast = false;
            else if (v == QLatin1String("broadcast"))
                cl.settings.answerBroadcast = true;
            else
                cl.error = QStringLiteral("--answer-to is 'sender' or 'broadcast', not '%1'").arg(v);
        } else if (a == QLatin1String("--rate")) {
            cl.server.rate = int(number(0, 10000000));
        } else if (a == QLatin1String("--burst")) {
            cl.server.burst = int(number(1, 100000));
        } else if (a == QLatin1String("--delay")) {
            cl.settings.answerDelayMs = int(number(0, 600000));
        } else if (a == QLatin1String("--restart-ms")) {
            cl.settings.restartMs = int(number(0, 600000));
        } else if (a == QLatin1String("--report-interval")) {
            cl.server.reportIntervalMs = int(number(0, 86400000));
        } else if (a == QLatin1String("--control")) {
            cl.server.controlPath = value();
        } else if (a == QLatin1String("--no-stdin")) {
            cl.readStdin = false;
        } else if (a == QLatin1String("--verbose") || a == QLatin1String("-v")) {
            cl.server.verbose = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            cl.help = true;
        } else if (a == QLatin1String("--version")) {
            cl.version = true;
        } else {
            cl.error = QStringLiteral("unknown option '%1'").arg(a);
        }
    }
    // Exactly one plant source is needed: giving both --plant and --gen, or neither, is an error.
    // --help and --version need no plant source.
    if (cl.error.isEmpty() && !cl.help && !cl.version && cl.plantFile.isEmpty() == cl.genSpec.isEmpty())
        cl.error = QStringLiteral("give either --plant FILE or --gen RECIPE");
    return cl;
}

QString SimUsage()
{
    // Help text for the options the parser accepts; the values in parentheses are printed as
    // defaults.
    return QStringLiteral(
        "usage: ringwatch-sim (--plant FILE | --gen RECIPE) [options]\n"
        "  --plant FILE          plant file (JSON, see src/sim/README.md)\n"
        "  --gen RECIPE            generated plant: ring:N, coupled:N:M, shared:N:M, line:N, stray:N,\n"
        "                        serial:N, big:N, demo; join pieces with '+' (demo+big:100)\n"
        "  --seed N              seed of the generator and of dropped datagrams (1)\n"
        "  --dump-plant FILE     write the plant as JSON and exit\n"
        "  --list-addresses      print one line \"MAC address\" per device and exit\n"
        "  --bind ADDR           local address (0.0.0.0); anything but 127.0.0.1 only inside\n"
        "                        a private network namespace (scripts/netlab)\n"
        "  --port N              command port the devices listen on (65533)\n"
        "  --http-port N         port of the devices' web pages, 0 = none (80)\n"
        "  --console-port N      port of reports and broadcast answers (65534)\n"
        "  --answer-to sender|broadcast   where answers go (sender)\n"
        "  --rate N              at most N datagrams a second, 0 = no limit (20000)\n"
        "  --burst N             at most N datagrams back to back (64)\n"
        "  --delay MS            every answer waits MS (0)\n"
        "  --restart-ms MS       a restarted device is silent for MS (1000)\n"
        "  --report-interval MS  switch status reports every MS, 0 = only on changes (0)\n"
        "  --control PATH        also take control lines on this local socket\n"
        "  --no-stdin            do not read control lines from standard input\n"
        "  --verbose             log every datagram received\n"
        "  --help, --version     this text; the version\n");
}

} // namespace rw::sim
