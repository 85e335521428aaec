#include "config/gui/device_page.h"

#include "i18n/message_catalog.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#ifdef RW_HAVE_WEBENGINE
#include "webpage/web_device_page.h"

#include <QCoreApplication>
#include <QLibrary>
#endif
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace rw {

bool EmbeddedBrowserAvailable()
{
#ifdef RW_HAVE_WEBENGINE
#ifdef Q_OS_UNIX
    // Device pages come from the plant's LAN: the browser runs them only in
    // its sandbox, and that sandbox refuses root. A console run as root
    // hands the page to the system's browser unless the sandbox has been
    // switched off on purpose (QTWEBENGINE_DISABLE_SANDBOX, the lab does).
    if (::geteuid() == 0 && qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") != 1)
        return false;
#endif
    return true;
#else
    return false;
#endif
}

#ifdef RW_HAVE_WEBENGINE
namespace {

// The embedded browser's maker, from its library; null when it cannot be loaded.
MakeWebDevicePage webDevicePageMaker()
{
    static MakeWebDevicePage maker = [] {
        // Beside the program in the build, in its library folder when installed.
        const QString dir = QCoreApplication::applicationDirPath();
        for (const QString &candidate : {dir + QStringLiteral("/ringwatch-webpage"),
                                         dir + QStringLiteral("/../lib/ringwatch/ringwatch-webpage")}) {
            QLibrary library(candidate);
            if (auto make = reinterpret_cast<MakeWebDevicePage>(library.resolve(kWebDevicePageSymbol)))
                return make; // the library stays loaded for the rest of the run
        }
        return MakeWebDevicePage(nullptr);
    }();
    return maker;
}

} // namespace
#endif

QWidget *MakeDevicePageBrowser(const QUrl &url, const MessageCatalog &catalog, QWidget *parent)
{
#ifdef RW_HAVE_WEBENGINE
    if (EmbeddedBrowserAvailable()) {
        if (const MakeWebDevicePage make = webDevicePageMaker()) {
            WebDevicePageTexts texts;
            texts.text = [&catalog](const char *id) { return catalog.GetMsgText(id); };
            return make(url, texts, parent);
        }
    }
#else
    Q_UNUSED(catalog);
#endif
    // No embedded browser here: the address, and the system's browser.
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    auto *address = new QLabel(url.toString(), page);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *open = new QPushButton(QStringLiteral("在浏览器中打开 / Open in the browser"), page);
    QObject::connect(open, &QPushButton::clicked, page, [url] { QDesktopServices::openUrl(url); });
    layout->addWidget(address);
    layout->addWidget(open);
    layout->addStretch();
    return page;
}

} // namespace rw
