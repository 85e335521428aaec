#include "webpage/web_device_page.h"

#include "config/gui/device_page_rules.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace rw {

namespace {

// Navigation stays on the device; what it refuses is said above the page.
class DevicePage : public QWebEnginePage
{
public:
    DevicePage(QWebEngineProfile *profile, QUrl device, QLabel *said, WebDevicePageTexts texts, QObject *parent)
        : QWebEnginePage(profile, parent), m_device(std::move(device)), m_said(said), m_texts(std::move(texts))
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
        const QString text = m_texts.text ? m_texts.text(id) : QString::fromLatin1(id);
        m_said->setText(QString(text).replace(QLatin1String("%s"), what));
        m_said->setVisible(true);
    }

    QUrl m_device;
    QLabel *m_said;
    WebDevicePageTexts m_texts;
};

} // namespace

} // namespace rw

extern "C" Q_DECL_EXPORT QWidget *rw_make_web_device_page(const QUrl &url, const rw::WebDevicePageTexts &texts,
                                                          QWidget *parent)
{
    using namespace rw;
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
    // No storage name: the profile is off the record, nothing of the page
    // outlives the tab or mixes with another browser's.
    auto *profile = new QWebEngineProfile(box);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    auto *page = new DevicePage(profile, url, said, texts, view);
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
