/*
 * Rings the terminal bell by writing BEL to the stream and flushing it.
 */
#include "common/terminal_bell.h"

namespace rw {

void TerminalBell::beep(int, int)
{
    std::fputc('\a', m_out);
    std::fflush(m_out);
}

} // namespace rw
