#include "app/system_beep.h"

#include <QApplication>
#include <QGuiApplication>
#include <cstdio>

namespace rw {

void SystemBeep::beep(int, int)
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) &&
        QGuiApplication::platformName() != QLatin1String("offscreen")) {
        QApplication::beep();
        return;
    }
    std::fputc('\a', stderr);
    std::fflush(stderr);
}

} // namespace rw
