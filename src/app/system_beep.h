#pragma once

#include "common/services.h"

namespace rw {

// The console's beep: the window system's bell (Qt has no tone of a given
// pitch without a multimedia module); on a terminal without a window system
// the terminal's bell. Frequency and length only tell the tests apart.
class SystemBeep : public BeepService
{
public:
    void beep(int frequency, int milliseconds) override;
};

} // namespace rw
