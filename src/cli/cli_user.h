#pragma once

namespace rw::cli {

struct Session;

// ringwatch-cli user set NAME [--password-stdin] | user clear: the console's
// one user, for set-up scripts and for an operator locked out who can reach
// the files. No login is asked (the files' permissions guard them). The
// password is read twice from the terminal without echo, or once (one line)
// from standard input with --password-stdin. Exit 0 when stored, 1 when the
// settings file cannot be written, 3 when the input is refused.
int RunUser(Session &session);

} // namespace rw::cli
