#pragma once

#include <QString>

namespace rw {

// The model markers pick a switch family out of the reported model text.
// They are product data and belong in the settings; these are the defaults
// used when the settings give none. The 28-port marker must not contain the
// eight-port marker, since the eight-port test comes first.
inline constexpr char kDefaultEightPortMarker[] = "-8";
inline constexpr char kDefaultTwentyEightPortMarker[] = "-28";

struct SwitchModelMarkers
{
    // An empty marker matches no model.
    QString eightPort = QString::fromLatin1(kDefaultEightPortMarker);
    QString twentyEightPort = QString::fromLatin1(kDefaultTwentyEightPortMarker);
};

} // namespace rw
