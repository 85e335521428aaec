#pragma once

namespace rw::cli {

struct Session;

// ringwatch-cli alarms query|delete|import on the alarm log of the app
// home's database. Returns the exit code: 0 done, 2 the database failed,
// 3 the input of an import was refused.
int RunAlarms(Session &session);

} // namespace rw::cli
