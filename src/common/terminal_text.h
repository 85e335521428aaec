#pragma once

#include <QString>

namespace rw {

// Texts for a terminal: device names come from the network, so what reaches
// a terminal must not carry control characters, and columns of Chinese
// names must line up by what a terminal shows, not by characters.

// The text with every control character (C0, DEL, C1) written as \xNN and a
// backslash as \\.
QString TerminalSafe(const QString &text);

// Columns the text takes in a terminal: East Asian wide and full-width
// characters two, combining marks and zero-width characters none, the rest one.
int DisplayWidth(const QString &text);

// The text followed by blanks up to width columns (a wider text stays as it is).
QString PadToWidth(const QString &text, int width);

} // namespace rw
