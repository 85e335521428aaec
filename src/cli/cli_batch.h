#pragma once

#include <QString>

namespace rw::cli {

struct Session;

// batch-ip, batch-restart and batch-monitor-ip: rows from --csv FILE (read
// and checked before the search), then the batch run on the devices the
// search found. Returns the exit code: 0 every row succeeded, 1 a row
// failed, 2 the search could not be sent, 3 the input was refused.
bool IsBatchCommand(const QString &command);
int RunBatch(Session &session);

} // namespace rw::cli
