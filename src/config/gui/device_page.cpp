#include "config/gui/device_page.h"

#include "i18n/message_catalog.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#ifdef RW_HAVE_WEBENGINE
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#endif
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace rw {

bool DevicePageAllows(const QUrl &deviceUrl, const QUrl &target)
{
    const QString scheme = target.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    const QString host = deviceUrl.host();
    return !host.isEmpty() && target.host().compare(host, Qt::CaseInsensitive) == 0;
}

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

// Navigation stays on the device; what it refuses is said above the page.
class DevicePage : public QWebEnginePage
{
public:
    DevicePage(QWebEngineProfile *profile, QUrl device, QLabel *said, const MessageCatalog &catalog,
               QObject *parent)
        : QWebEnginePage(profile, parent), m_device(std::move(device)), m_said(said), m_catalog(catalog)
    {
        connect(this, &QWebEnginePage::certificateError, this, [this](const QWebEngineCertificateError &e) {
            QWebEngineCertificateError error = e;
            error.rejectCertificate();
            say("N_PageCertificateRefused_Ps", error.url().toDisplayString() + QStringLiteral(" (") +
                                                   error.description() + QLatin1Char(')'));
        });
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        if (DevicePageAllows(m_device, url))
            return true;
        say("N_PageNotDevice_Ps", url.toDisplayString());
        return false;
    }
    // Links for a new window (target=_blank, window.open) open nowhere.
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    void say(const char *id, const QString &what)
    {
        m_said->setText(m_catalog.GetMsgText(id).replace(QLatin1String("%s"), what));
        m_said->setVisible(true);
    }

    QUrl m_device;
    QLabel *m_said;
    const MessageCatalog &m_catalog;
};

} // namespace
#endif

QWidget *MakeDevicePageBrowser(const QUrl &url, const MessageCatalog &catalog, QWidget *parent)
{
#ifdef RW_HAVE_WEBENGINE
    if (EmbeddedBrowserAvailable()) {
        auto *box = new QWidget(parent);
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *said = new QLabel(box);
        said->setObjectName(QStringLiteral("DevicePageRefused"));
        said->setProperty("Tag", 999); // a catalog text with what was refused
        said->setWordWrap(true);
        said->setVisible(false);
        // The view first: its page goes before the profile when the box goes.
        auto *view = new QWebEngineView(box);
        view->setObjectName(QStringLiteral("DevicePageBrowser"));
        // No storage name: the profile is off the record, nothing of the
        // page outlives the tab or mixes with another browser's.
        auto *profile = new QWebEngineProfile(box);
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        auto *page = new DevicePage(profile, url, said, catalog, view);
        QWebEngineSettings *settings = page->settings();
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        view->setPage(page);
        layout->addWidget(said);
        layout->addWidget(view, 1);
        if (DevicePageAllows(url, url))
            view->setUrl(url);
        return box;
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
