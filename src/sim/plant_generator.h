#pragma once

// Plants made on demand, with consistent neighbour data (every link is
// reported by both of its ends, with matching port numbers).
//
// A recipe is one or more pieces joined by '+', built in order into one plant:
//   ring:N        a ring of N switches (N >= 3)
//   coupled:N:M   two rings of N and M switches joined by two coupling lines
//   shared:N:M    two rings of N and M switches that share one switch (N+M-1 devices)
//   line:N        a line of N switches (N >= 2)
//   stray:N       N switches without ring neighbours
//   serial:N      N serial device servers
//   big:N         N devices: pairs of coupled rings of 10 to 20 switches, a
//                 serial device server after each pair, the rest as a ring,
//                 a line or strays
//   demo          the demo plant (resources/plants/demo.json)
// MACs count up from 02:52:57:00:00:01, addresses from 192.168.1.1 (mask
// 255.255.0.0, 200 devices per third octet, then on in 192.169; at most
// 100 000 devices), ring
// ids from 1.

#include "sim/plant.h"

namespace rw::sim {

// Throws PlantError for a recipe it does not understand. The seed picks the
// ring sizes of "big".
Plant GeneratePlant(const QString &recipe, quint32 seed = 1);

} // namespace rw::sim
