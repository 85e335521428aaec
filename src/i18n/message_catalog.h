#pragma once

#include <QObject>
#include <QString>
#include <QVector>
#include <span>

namespace rw {

class Language;
class TMulLang;

struct CatalogEntry
{
    const char *id;          // N_... (also the language-file key without "_Caption")
    const char *defaultText; // UTF-8
    const char *group;       // "grp3", "grp2" or "" for entries outside a group
};

// Every text the console builds at run time for the user comes from here:
// the catalog of N_... entries and the numbered text table LangTxt[1..400]
// that the alarm producers read. One instance per run; it stands for the data
// module's message menu, so its language-file section is "TfrmDM" and its
// keys are the entry ids followed by "_Caption".
//
// Without a language (tests, tools) every lookup gives the default text and
// the text table stays empty.
class MessageCatalog : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("ComponentKind", "DataModule")
    Q_CLASSINFO("LangSection", "TfrmDM")
public:
    static constexpr int LangTxtCount = 400;

    explicit MessageCatalog(const Language *language = nullptr, QObject *parent = nullptr);
    ~MessageCatalog() override;

    static std::span<const CatalogEntry> entries();
    static const CatalogEntry *find(const char *id);
    static QString defaultText(const char *id);

    // The text of an entry in the current language: the entry's caption
    // (translated once mLangMsgs has run), replaced by the language file's
    // value when there is a language. Values are returned as stored, "<...>"
    // included; a key present with an empty value gives "". Unknown ids give "".
    virtual QString GetMsgText(const char *id) const;

    // Reads id + "_Caption" in the section from the current language file,
    // the default when there is no language file or no such key. A file that
    // cannot be read is logged as "GetLangText error, reason: ..." and gives
    // the default. The file is opened for every lookup.
    QString GetLangText(const QString &section, const QString &id, const QString &defaultText) const;

    // The entry's caption as the translator left it (the default text until then).
    QString caption(const char *id) const;

    // The catalog's translator (the data module's mLangMsgs): translates the
    // captions of the group items and of every entry, in menu order. Start-up
    // and a change of language run ApplyLanguage(nullptr, mLangMsgs, ...).
    TMulLang *mLangMsgs = nullptr;

    // The text table: entry n (1..400) as loaded; "" outside that range.
    QString LangTxt(int n) const;
    void setLangTxt(int n, const QString &text);
    // The built-in default of entry n ("" for entries without one).
    static QString LangTxtDefault(int n);
    // Fills the table from the current language's text file, line k into
    // entry k, up to entry 400; entries after the file's last line keep their
    // text. When the file cannot be read (no name, missing, unreadable) every
    // entry that has a built-in default gets it. Never throws, logs nothing.
    void LoadLangTxt();

private:
    friend class CatalogTranslator;

    const Language *m_language;
    QVector<QString> m_captions;      // per entry, in table order
    QVector<QString> m_groupCaptions; // N_grp3, N_Group2
    QVector<QString> m_langTxt;       // index 0 is entry 1
};

} // namespace rw
