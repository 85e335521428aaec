#pragma once

#include "common/app_home.h"

#include <QString>

namespace rw {

struct Console;
class TfrmDM;

// The current interface language of one run, as the catalog, the text table
// and the translators read it. It keeps no copy of its own: the id is the
// console context's langId, and the file names are those of the id's
// LangFileInfo row that the data module took over in GetLangFile. Without a
// data module there is no language: both names are empty.
class Language
{
public:
    explicit Language(Console &console, TfrmDM *dm = nullptr);

    const AppHome &home() const;
    quint16 id() const;
    void setId(quint16 id);

    // The current language file and text file, relative to the app home
    // ("sys/LangENG.MUL"); empty until a language has been chosen.
    QString langFile() const;
    QString langTxtFile() const;
    // The same joined with the app home.
    QString langFilePath() const;
    QString langTxtFilePath() const;

    TfrmDM *dataModule() const { return m_dm; }
    Console &console() const { return m_console; }

    // Appends a line to the error log; never throws.
    void logError(const QString &text) const noexcept;

private:
    Console &m_console;
    TfrmDM *m_dm;
};

// True when the name of the system's default language, in that language,
// contains "中文" (the language menu is offered only then).
bool IsChineseSystem(const QString &systemLanguageName);

} // namespace rw
