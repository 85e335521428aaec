#pragma once

namespace rw::cli {

struct Session;

// ringwatch-cli monitor: after the search, draws the connector lines, then
// prints every alarm row as it is raised and every connector line the link
// monitor takes off, until the duration ends or SIGINT/SIGTERM arrives.
// Returns the exit code (0).
int RunMonitor(Session &session);

} // namespace rw::cli
