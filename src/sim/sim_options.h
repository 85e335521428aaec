#pragma once

// The simulator's command line.

#include "sim/plant_simulator.h"
#include "sim/sim_server.h"

#include <QStringList>

namespace rw::sim {

struct SimCommandLine
{
    QString plantFile;          // --plant
    QString genSpec;            // --gen
    QString dumpFile;           // --dump-plant: write the plant and exit
    bool listAddresses = false; // --list-addresses: print "MAC address" lines and exit
    quint32 seed = 1;
    SimServer::Options server;
    PlantSimulator::Settings settings;
    bool readStdin = true;
    bool help = false;
    bool version = false;
    QString error;
};

// args[0] is the program.
SimCommandLine ParseSimCommandLine(const QStringList &args);
QString SimUsage();

} // namespace rw::sim
