#pragma once

#include <QString>

namespace rw {

// What the alarm menu controller sees of the main window.
class AlarmWindow
{
public:
    virtual ~AlarmWindow() = default;
    // The whole text of the hidden test memo (how many test rows to add).
    virtual QString testMemoText() const = 0;
};

} // namespace rw
