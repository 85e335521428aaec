#pragma once

#include "common/services.h"

#include <QString>

class QWidget;

namespace rw {

// The real message boxes. A scripted console (the test build of the
// program, see src/programs/) shows none: each box is appended to a log file
// as "kind<TAB>title<TAB>text" and answered from the script.
class MessageBoxes : public MessageService
{
public:
    struct Script
    {
        QString logPath;     // where the boxes go
        bool answerOk = true; // OK/Yes, or Cancel/No
        QString input;       // what an input box answers
    };

    MessageBoxes() = default;
    void setScript(Script script) { m_script = std::move(script); }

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
    Script m_script;
};

} // namespace rw
