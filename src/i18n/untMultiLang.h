#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace rw {

class Language;

// Language files
// --------------
// A language file ("sys/LangCHN.MUL") is a profile file (GBK, CR LF) with
// one section per form class ("TFrmMain", "TfrmSetLang", "TfrmDM") and one
// key per translatable text, named after the component that shows it:
//
//   Name_Caption                      a text property (Caption, ...)
//   Name_Items[i], Name_Tabs[i]       line i of a list property
//   Form_FontName/_FontSize/_FontCharset   the form's font
//   Name_ColumnCaption[i]             column title of a list view
//   Name_ItemCaption[i]               item i of a list view
//   Name_SubItem[i]Caption[j]         sub-item j of list view item i
//   Name_ItemText[i]                  tree node i, in tree order
//   Name_SectionsText[i]              header control section
//   Name_ColumnsCaption[i]            data grid column title
//
// A value "<text>" is shown as "text". A key that is missing (or empty) is
// written back with the text on screen when AutoCreateMode is on, so a run
// with an empty file fills it with every key the forms need.

// What kind of owner a translator has. Dialogs and the main window are forms
// by their Qt class; other objects say what they are with a class info
// Q_CLASSINFO("ComponentKind", "Form" | "Frame" | "DataModule").
enum class OwnerKind { None, Form, Frame, DataModule };
OwnerKind OwnerKindOf(const QObject *owner);

// The section of a language file that an owner's texts live in: its class
// info "LangSection" if it has one, else its class name without namespace.
// Every form that has texts of its own must therefore declare Q_OBJECT.
QString SectionOf(const QObject *owner);

// The form (or frame, or data module) an object belongs to: the object
// itself or its nearest ancestor with an owner kind.
QObject *OwningComponent(QObject *object);

// The Tag of a widget, action or menu: the dynamic property "Tag", 0 when unset.
int TagOf(const QObject *object);

// "<text>" -> "text"; anything else unchanged.
QString RemoveBrackets(const QString &value);

// The common base of the translators: a non-visual component owned by a
// form, frame or data module (anything else: rw::Error "Owner must be a Form
// or a DataModule!"). Setting a property while Active runs Translate.
class TMulLang : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE setActive)
    Q_PROPERTY(QString LangFileName READ LangFileName WRITE setLangFileName)
    Q_PROPERTY(bool IgnoreEmptyString READ IgnoreEmptyString WRITE setIgnoreEmptyString)
    Q_PROPERTY(bool AutoCreateMode READ AutoCreateMode WRITE setAutoCreateMode)
    Q_PROPERTY(bool AddBracket READ AddBracket WRITE setAddBracket)
    Q_PROPERTY(QStringList IgnoreTags READ IgnoreTags WRITE setIgnoreTags)
public:
    explicit TMulLang(QObject *owner);

    QObject *owner() const { return parent(); }
    QString section() const { return SectionOf(owner()); }

    bool Active() const { return m_active; }
    void setActive(bool on);

    // Setting stores the app home joined with the name ("sys/LangENG.MUL");
    // reading gives the file name without its folder ("LangENG.MUL").
    QString LangFileName() const;
    void setLangFileName(const QString &name);
    QString langFilePath() const { return m_path; }
    // The folder names are joined with; the executable's folder by default.
    void setHome(const QString &folder) { m_home = folder; }

    bool IgnoreEmptyString() const { return m_ignoreEmptyString; }
    void setIgnoreEmptyString(bool on);
    bool AutoCreateMode() const { return m_autoCreate; }
    void setAutoCreateMode(bool on);
    bool AddBracket() const { return m_addBracket; }
    void setAddBracket(bool on) { m_addBracket = on; }
    QStringList IgnoreTags() const { return m_ignoreTags; }
    void setIgnoreTags(const QStringList &tags);
    bool isIgnoredTag(const QObject *object) const;

    // Translates what the translator covers from its language file. Errors
    // reading or writing the file (rw::FileWriteError) reach the caller.
    virtual void Translate() {}

    // The steps every text goes through, each with its own open and close of
    // the language file. They return the text to show.
    QString translateText(const QString &key, const QString &current) const;
    QStringList translateLines(const QString &keyPrefix, const QStringList &lines) const;
    QString translateFontName(const QString &key, const QString &current) const;
    int translateFontNumber(const QString &key, int current, int unset) const;

protected:
    // Runs Translate when Active.
    void changed();

private:
    bool m_active = false;
    QString m_home;
    QString m_path;
    bool m_ignoreEmptyString = false;
    bool m_autoCreate = true;
    bool m_addBracket = false;
    QStringList m_ignoreTags{QStringLiteral("999")};
};

// Points the given translators (either may be null) at the current language
// file and translates: Active off, LangFileName, Active on. When there is no
// current language file it logs "LangFile is empty. LangId is <id>" and makes
// 0 the current language id (the settings file keeps the stored one).
void ApplyLanguage(TMulLang *formLang, TMulLang *menuLang, Language &language);

} // namespace rw
