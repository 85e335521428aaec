#pragma once

namespace rw::cli {

struct Session;

// ringwatch-cli db init | db check: the alarm log's database as [Database]
// of the settings names it.
//   init   creates the tables, indexes and language rows on an empty
//          database; running it again changes nothing. A database with a
//          table of the same name that is not ours is refused.
//   check  says which driver and server answer and how many rows the log
//          holds.
// Exit 0 on success, 2 when the database cannot be reached or refuses.
int RunDb(Session &session);

} // namespace rw::cli
