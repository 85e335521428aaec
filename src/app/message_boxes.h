#pragma once

#include "common/services.h"

#include <QString>

class QWidget;

namespace rw {

// The real message boxes. When the environment names a message log
// (RW_MESSAGE_LOG), boxes are not shown: each one is appended to that file as
// "kind<TAB>title<TAB>text" and answered with OK (RW_MESSAGE_ANSWER=cancel
// answers Cancel). Program-level tests start the console that way.
class MessageBoxes : public MessageService
{
public:
    MessageBoxes();

    void setApplicationTitle(const QString &title) { m_title = title; }
    void setParentWidget(QWidget *w) { m_parent = w; }

    void plain(const QString &text) override;
    void information(const QString &text) override;
    bool confirm(const QString &text) override;
    void standardInformation(const QString &text) override;
    void standardError(const QString &text) override;
    bool standardConfirmation(const QString &text) override;
    bool warningOkCancel(const QString &title, const QString &text) override;
    void warning(const QString &title, const QString &text) override;
    std::optional<QString> inputText(const QString &title, const QString &prompt,
                                     const QString &value) override;

private:
    bool logged(const char *kind, const QString &title, const QString &text) const;
    bool scriptedAnswer() const;

    QString m_title = QStringLiteral("Raduvedov_AD");
    QWidget *m_parent = nullptr;
    QString m_logPath;
};

} // namespace rw
