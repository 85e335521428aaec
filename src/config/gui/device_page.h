#pragma once

// A device's own web page inside the console. Its address comes from an
// announcement or a drawing file, so anything on the LAN can name it: the
// embedded browser stays on that device (http or https to its host, no
// file: URLs, no new windows), refuses a certificate that does not check
// out and says why, and keeps what pages store in a profile of its own that
// lives in memory only.

#include "config/gui/device_page_rules.h"

#include <QUrl>

class QWidget;

namespace rw {

class MessageCatalog;

// True when device pages show in the embedded browser (built with one, and
// its sandbox can run). The browser itself is a library of its own, loaded
// when the first page opens.
bool EmbeddedBrowserAvailable();

// The browser of a device's page: the embedded web view where the build has
// one (with a line above it that says what it refused), else the address
// with a button that opens the system's browser.
QWidget *MakeDevicePageBrowser(const QUrl &url, const MessageCatalog &catalog, QWidget *parent);

} // namespace rw
