/*
 * Reads and writes the language id through the shared console context and takes file names from
 * the data module, holding only those two references. Without a data module both names are empty.
 */
#include "i18n/language.h"

#include "common/console.h"
#include "storage/error_log.h"
#include "storage/untDM.h"

#include <QDir>

namespace rw {

Language::Language(Console &console, TfrmDM *dm) : m_console(console), m_dm(dm) {}

const AppHome &Language::home() const
{
    return m_console.home;
}

quint16 Language::id() const
{
    return m_console.langId;
}

void Language::setId(quint16 id)
{
    m_console.langId = id;
}

QString Language::langFile() const
{
    return m_dm ? m_dm->currentLangFile() : QString();
}

QString Language::langTxtFile() const
{
    return m_dm ? m_dm->currentLangTxtFile() : QString();
}

QString Language::langFilePath() const
{
    // The stored name is trimmed before joining, so stray blanks around a file name in the data
    // never reach the path.
    return QDir(home().root()).filePath(langFile().trimmed());
}

QString Language::langTxtFilePath() const
{
    return QDir(home().root()).filePath(langTxtFile().trimmed());
}

void Language::logError(const QString &text) const noexcept
{
    ErrorLog(m_console.home, m_console.clock).LogError(text);
}

bool IsChineseSystem(const QString &systemLanguageName)
{
    return systemLanguageName.contains(QStringLiteral("中文"));
}

} // namespace rw
