#pragma once

#include "common/services.h"

#include <memory>

namespace rw {

// The console's beep. In the window: a tone of the asked pitch and length
// through QtMultimedia when the build has it and an audio output exists,
// else the window system's bell. Without a window (the CLI, offscreen
// tests): the terminal's bell.
class SystemBeep : public BeepService
{
public:
    SystemBeep();
    ~SystemBeep() override;
    void beep(int frequency, int milliseconds) override;

private:
    struct Tone;
    std::unique_ptr<Tone> m_tone; // the tone player; null without multimedia
};

} // namespace rw
