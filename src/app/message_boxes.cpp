/*
 * Each box method first calls logged(). When a script log path is set, the box is written to that
 * file, and any answer comes from the script; otherwise the matching QMessageBox or QInputDialog
 * is shown over m_parent. information() uses a warning icon with a fixed "Information" title,
 * while the standard variants use the application title.
 */
#include "app/message_boxes.h"

#include <QApplication>
#include <QFile>
#include <QInputDialog>
#include <QMessageBox>

namespace rw {

bool MessageBoxes::logged(const char *kind, const QString &title, const QString &text) const
{
    // An empty log path means an interactive console: false tells the caller to show the real box.
    if (m_script.logPath.isEmpty())
        return false;
    QFile f(m_script.logPath);
    // True is returned even when the file cannot be opened, so a scripted run never falls back to
    // a visible box; that entry is simply not written.
    if (f.open(QIODevice::Append)) {
        QString line = QString::fromLatin1(kind) + '\t' + title + '\t' + text;
        // Newlines in the text are written as the two characters \n, so each box takes a single
        // line of the log.
        line.replace('\n', QLatin1String("\\n"));
        f.write(line.toUtf8() + '\n');
    }
    return true;
}

bool MessageBoxes::scriptedAnswer() const
{
    return m_script.answerOk;
}

void MessageBoxes::plain(const QString &text)
{
    if (!logged("plain", m_title, text))
        QMessageBox::information(m_parent, m_title, text);
}

void MessageBoxes::information(const QString &text)
{
    if (!logged("information", QStringLiteral("Information"), text))
        QMessageBox::warning(m_parent, QStringLiteral("Information"), text);
}

bool MessageBoxes::confirm(const QString &text)
{
    if (logged("confirm", QStringLiteral("Confirm"), text))
        return scriptedAnswer();
    // Ok is the default button; Cancel or closing the box gives false.
    return QMessageBox::question(m_parent, QStringLiteral("Confirm"), text,
                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok;
}

void MessageBoxes::warning(const QString &title, const QString &text)
{
    if (!logged("warning", title, text))
        QMessageBox::warning(m_parent, title, text);
}

void MessageBoxes::standardInformation(const QString &text)
{
    if (!logged("stdInfo", m_title, text))
        QMessageBox::information(m_parent, m_title, text);
}

void MessageBoxes::standardError(const QString &text)
{
    if (!logged("stdError", m_title, text))
        QMessageBox::critical(m_parent, m_title, text);
}

bool MessageBoxes::standardConfirmation(const QString &text)
{
    if (logged("stdConfirm", m_title, text))
        return scriptedAnswer();
    // No is the default button here, so pressing Enter answers No.
    return QMessageBox::question(m_parent, m_title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

bool MessageBoxes::warningOkCancel(const QString &title, const QString &text)
{
    if (logged("warning", title, text))
        return scriptedAnswer();
    return QMessageBox::warning(m_parent, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                QMessageBox::Cancel) == QMessageBox::Ok;
}

std::optional<QString> MessageBoxes::inputText(const QString &title, const QString &prompt,
                                               const QString &value)
{
    if (logged("input", title, prompt))
        return scriptedAnswer() ? std::optional<QString>(m_script.input) : std::nullopt;
    bool ok = false;
    const QString text = QInputDialog::getText(m_parent, title, prompt, QLineEdit::Normal, value, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

} // namespace rw
