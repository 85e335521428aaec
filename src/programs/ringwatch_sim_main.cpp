// ringwatch-sim: one process that answers as every device of a plant.

#include "console/command_line.h"
#include "sim/plant_generator.h"
#include "sim/sim_options.h"

#include <QCoreApplication>
#include <cstdio>

using namespace rw::sim;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const SimCommandLine cl = ParseSimCommandLine(app.arguments());
    // Version and help are checked before the parse error, so they exit 0 even when other
    // arguments were wrong.
    if (cl.version) {
        std::printf("%s\n", qPrintable(rw::VersionText(QStringLiteral("ringwatch-sim"))));
        return 0;
    }
    if (cl.help) {
        std::fputs(qPrintable(SimUsage()), stdout);
        return 0;
    }
    if (!cl.error.isEmpty()) {
        std::fprintf(stderr, "ringwatch-sim: %s\n%s", qPrintable(cl.error), qPrintable(SimUsage()));
        // Exit code 2 means bad arguments or an unusable plant, and 3 means the server could not
        // start.
        return 2;
    }

    Plant plant;
    try {
        // A plant file takes precedence over the generator spec and seed; dumping and listing
        // addresses both exit before any simulator or server exists.
        plant = cl.plantFile.isEmpty() ? GeneratePlant(cl.genSpec, cl.seed) : LoadPlantFile(cl.plantFile);
        if (!cl.dumpFile.isEmpty()) {
            SavePlantFile(plant, cl.dumpFile);
            return 0;
        }
        if (cl.listAddresses) {
            // For scripts/netlab, which gives each device an interface of its own.
            for (const SimDevice &d : plant.devices)
                std::printf("%s %s\n", qPrintable(MacText(d.mac)), qPrintable(AddressText(d.ip)));
            return 0;
        }
    } catch (const PlantError &e) {
        std::fprintf(stderr, "ringwatch-sim: %s\n", qPrintable(e.message()));
        return 2;
    }
    // Link problems are only warnings: with 14 problems, ten lines are printed, then "4 more link
    // problems".
    const QStringList problems = CheckPlantLinks(plant);
    for (int i = 0; i < problems.size() && i < 10; ++i)
        std::fprintf(stderr, "ringwatch-sim: warning: %s\n", qPrintable(problems[i]));
    if (problems.size() > 10)
        std::fprintf(stderr, "ringwatch-sim: warning: %lld more link problems\n",
                     qlonglong(problems.size() - 10));

    PlantSimulator sim(plant, cl.settings);
    SimServer server(sim, cl.server);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "ringwatch-sim: %s\n", qPrintable(error));
        return 3;
    }
    // quitRequested from the server ends the event loop, which is what makes app.exec return.
    QObject::connect(&server, &SimServer::quitRequested, &app, &QCoreApplication::quit);
    if (cl.readStdin)
        server.attachStdin();
    // Scripts and tests wait for this line before they send.
    std::printf("ready %s:%u %d devices\n", qPrintable(cl.server.bind.toString()),
                unsigned(server.localPort()), sim.deviceCount());
    // Flushing is needed because stdout to a pipe is fully buffered, and a waiting script would
    // otherwise never see the ready line.
    std::fflush(stdout);
    return app.exec();
}
