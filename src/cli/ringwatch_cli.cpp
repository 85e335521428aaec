// ringwatch-cli: the console's core without a window.
//
//   ringwatch-cli [--home DIR] [--bind IP] search [--type 00|11|12] [--json]
//   ringwatch-cli [--home DIR] [--bind IP] topology [--type 00|11|12] [--json] [--svg FILE]
//
// topology searches as search does, then draws the connector lines, analyses
// rings and lines and lays the devices out exactly as the window does after a
// search; it prints the result (JSON with --json) and can write the diagram
// as an SVG picture.
//
// Exit codes: 0 after a completed search (also when nothing answered), 1 for
// a wrong command line, 2 when the endpoint cannot be opened or a frame
// cannot be sent.

#include "cli/cli_session.h"
#include "common/errors.h"
#include "common/gbk.h"
#include "topology/diagram/gui/diagram_svg.h"
#include "console/diagram_build.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const char kUsage[] = "usage: ringwatch-cli [--home DIR] [--bind IP] search [--type 00|11|12] [--json]\n"
                      "       ringwatch-cli [--home DIR] [--bind IP] topology [--type 00|11|12] [--json] [--svg FILE]\n";

// The element lists of the analysis as readable lines.
QString TopologyText(const QJsonObject &t)
{
    QStringList out;
    const auto members = [](const QJsonObject &e) {
        QStringList keys;
        for (const QJsonValue &m : e.value(QStringLiteral("members")).toArray())
            keys << m.toString();
        return keys.join(QStringLiteral(" - "));
    };
    for (const char *kind : {"rings", "couplingLines", "lines"})
        for (const QJsonValue &v : t.value(QLatin1String(kind)).toArray())
            out << QStringLiteral("%1 %2: %3")
                       .arg(QLatin1String(kind))
                       .arg(v.toObject().value(QStringLiteral("ringId")).toVariant().toString(), members(v.toObject()));
    QStringList singles;
    for (const QJsonValue &v : t.value(QStringLiteral("singlePoints")).toArray())
        singles << v.toString();
    if (!singles.isEmpty())
        out << QStringLiteral("singlePoints: ") + singles.join(QLatin1Char(' '));
    out << QStringLiteral("devices %1, links %2, analysis %3")
               .arg(t.value(QStringLiteral("devices")).toArray().size())
               .arg(t.value(QStringLiteral("links")).toArray().size())
               .arg(t.value(QStringLiteral("ok")).toBool() ? QStringLiteral("ok") : QStringLiteral("failed"));
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

int main(int argc, char **argv)
{
    // Drawing the SVG picture needs the widget machinery, without a screen.
    bool svg = false;
    for (int i = 1; i < argc; ++i)
        svg = svg || std::strcmp(argv[i], "--svg") == 0;
    if (svg && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app(svg ? new QApplication(argc, argv) : new QCoreApplication(argc, argv));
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

    if (!rw::GbkAvailable()) {
        std::fputs("ringwatch-cli: no GBK (code page 936) converter is installed (iconv)\n", stderr);
        return 2;
    }
    rw::cli::Session session(options);
    try {
        session.Search();
    } catch (const rw::Error &e) {
        std::fprintf(stderr, "ringwatch-cli: %s\n", qPrintable(e.message()));
        return 2;
    }
    // The alarm rows of the run (repeated addresses, reports) go with the messages.
    std::fputs(session.AlarmLines().toUtf8().constData(), stderr);
    if (options.command == QLatin1String("topology")) {
        const QJsonObject topology = rw::BuildTopologyHeadless(session.core->registry);
        if (options.json)
            std::fputs(QJsonDocument(topology).toJson(QJsonDocument::Indented).constData(), stdout);
        else
            std::fputs(TopologyText(topology).toUtf8().constData(), stdout);
        QString error;
        if (!options.svgFile.isEmpty() && !rw::WriteDiagramSvg(session.core->diagram, options.svgFile, &error)) {
            std::fprintf(stderr, "ringwatch-cli: %s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    if (options.json)
        std::fputs(session.DevicesJson().constData(), stdout);
    else
        std::fputs(session.DevicesTable().toUtf8().constData(), stdout);
    return 0;
}
