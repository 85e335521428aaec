#pragma once

// The embedded browser of device pages, a library of its own: the console
// loads it when the first device page opens, so that the web engine (and
// the graphics it sets up) costs nothing until then.

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace rw {

// What the page says above itself, and what it needs to say it.
struct WebDevicePageTexts
{
    // The catalog's text of an id ("N_PageNotDevice_Ps"), "%s" not filled.
    std::function<QString(const char *id)> text;
};

// The name the console looks the library's maker up by.
inline constexpr char kWebDevicePageSymbol[] = "rw_make_web_device_page";
using MakeWebDevicePage = QWidget *(*)(const QUrl &url, const WebDevicePageTexts &texts, QWidget *parent);

} // namespace rw
