#pragma once

#include "common/services.h"

#include <cstdio>

namespace rw {

// The beep without a window: the terminal's bell on a stream (standard
// error by default). Pitch and length are the terminal's own.
class TerminalBell : public BeepService
{
public:
    explicit TerminalBell(std::FILE *out = stderr) : m_out(out) {}
    void beep(int frequency, int milliseconds) override;

private:
    std::FILE *m_out;
};

} // namespace rw
