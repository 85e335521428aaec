/*
 * Implements the translator base: it classifies an owner from its Qt class info or Qt class, finds
 * the language-file section the owner reads, and runs the per-text steps that read a key from the
 * profile file. When a key is missing or empty and AutoCreateMode is on, those steps write the
 * on-screen text back. Each property setter stores its value and calls changed, which reruns
 * Translate only while Active, so ApplyLanguage turns Active off before it switches folder and
 * file and turns it back on to translate once. Every translate step opens its own ProfileFile, so
 * nothing is cached between lookups.
 */
#include "i18n/untMultiLang.h"

#include "common/errors.h"
#include "i18n/language.h"
#include "storage/profile_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaClassInfo>

namespace rw {

namespace {

// Looks the name up through the object's meta-object, inherited class info included, and gives an
// empty string when the object has none.
QString classInfo(const QObject *object, const char *name)
{
    const QMetaObject *mo = object->metaObject();
    const int i = mo->indexOfClassInfo(name);
    return i >= 0 ? QString::fromLatin1(mo->classInfo(i).value()) : QString();
}

} // namespace

// Class info is checked before the Qt class, so a dialog declaring ComponentKind "Frame" counts as
// a Frame; an unknown kind string falls through to the widget check.
OwnerKind OwnerKindOf(const QObject *owner)
{
    if (!owner)
        return OwnerKind::None;
    const QString kind = classInfo(owner, "ComponentKind");
    if (kind == QLatin1String("Form"))
        return OwnerKind::Form;
    if (kind == QLatin1String("Frame"))
        return OwnerKind::Frame;
    if (kind == QLatin1String("DataModule"))
        return OwnerKind::DataModule;
    // Checked by class name so that this stays free of the widget library.
    if (owner->isWidgetType() && (owner->inherits("QDialog") || owner->inherits("QMainWindow")))
        return OwnerKind::Form;
    return OwnerKind::None;
}

// Example: a class rw::TfrmSetLang without LangSection gives "TfrmSetLang", while MessageCatalog
// gives "TfrmDM" from its class info.
QString SectionOf(const QObject *owner)
{
    if (!owner)
        return {};
    const QString section = classInfo(owner, "LangSection");
    if (!section.isEmpty())
        return section;
    const QString name = QString::fromLatin1(owner->metaObject()->className());
    const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
    return colon >= 0 ? name.mid(colon + 2) : name;
}

// Starts with the object itself and follows parent links; gives null when neither it nor any
// ancestor has an owner kind.
QObject *OwningComponent(QObject *object)
{
    for (QObject *o = object; o; o = o->parent())
        if (OwnerKindOf(o) != OwnerKind::None)
            return o;
    return nullptr;
}

// A Tag that is unset or does not convert to an int reads as 0.
int TagOf(const QObject *object)
{
    return object ? object->property("Tag").toInt() : 0;
}

// Examples: "<OK>" gives "OK", "<>" gives "", and "<" or "OK>" come back unchanged.
QString RemoveBrackets(const QString &value)
{
    if (value.size() >= 2 && value.startsWith(QLatin1Char('<')) && value.endsWith(QLatin1Char('>')))
        return value.mid(1, value.size() - 2);
    return value;
}

// A null owner or an owner of kind None throws before any file is set. Active is still false here,
// so the changed call inside setLangFileName does not translate.
TMulLang::TMulLang(QObject *owner) : QObject(owner), m_home(QCoreApplication::applicationDirPath())
{
    if (OwnerKindOf(owner) == OwnerKind::None)
        throw Error(QStringLiteral("Owner must be a Form or a DataModule!"));
    setLangFileName(QStringLiteral("LangCHN.MUL"));
}

void TMulLang::setActive(bool on)
{
    m_active = on;
    changed();
}

QString TMulLang::LangFileName() const
{
    return QFileInfo(m_path).fileName();
}

void TMulLang::setLangFileName(const QString &name)
{
    // The home folder is read at this call, so a later setHome does not move a path that is
    // already set; ApplyLanguage therefore sets home first.
    m_path = QDir(m_home).filePath(name);
    changed();
}

void TMulLang::setIgnoreEmptyString(bool on)
{
    m_ignoreEmptyString = on;
    changed();
}

void TMulLang::setAutoCreateMode(bool on)
{
    m_autoCreate = on;
    changed();
}

void TMulLang::setIgnoreTags(const QStringList &tags)
{
    m_ignoreTags = tags;
    changed();
}

// The Tag is compared as decimal text, so with the default list only objects whose Tag is 999 are
// ignored.
bool TMulLang::isIgnoredTag(const QObject *object) const
{
    return m_ignoreTags.contains(QString::number(TagOf(object)));
}

void TMulLang::changed()
{
    if (m_active)
        Translate();
}

// Example: a stored "<Start>" shows "Start". A missing or empty key is written back with the
// current text, in brackets if AddBracket is set, unless auto-create is off or the text is empty
// while IgnoreEmptyString is set; the current text is returned either way.
QString TMulLang::translateText(const QString &key, const QString &current) const
{
    ProfileFile file(m_path);
    const QString value = file.readString(section(), key);
    if (!value.isEmpty())
        return RemoveBrackets(value);
    if (m_autoCreate && (!current.isEmpty() || !m_ignoreEmptyString))
        file.writeString(section(), key,
                         m_addBracket ? QLatin1Char('<') + current + QLatin1Char('>') : current);
    return current;
}

// Keys are the prefix followed by the index from 0, e.g. "List_Items[0]", "List_Items[1]"; each
// line opens the file once.
QStringList TMulLang::translateLines(const QString &keyPrefix, const QStringList &lines) const
{
    QStringList out;
    out.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        out << translateText(keyPrefix + QLatin1Char('[') + QString::number(i) + QLatin1Char(']'), lines.at(i));
    return out;
}

// Font names skip RemoveBrackets and the empty-text rule, so a missing key is always written back
// while auto-create is on.
QString TMulLang::translateFontName(const QString &key, const QString &current) const
{
    ProfileFile file(m_path);
    const QString value = file.readString(section(), key);
    if (!value.isEmpty())
        return value;
    if (m_autoCreate)
        file.writeString(section(), key, current);
    return current;
}

// A stored value equal to the caller's unset marker counts as missing and is overwritten with
// current.
int TMulLang::translateFontNumber(const QString &key, int current, int unset) const
{
    ProfileFile file(m_path);
    const int value = file.readInteger(section(), key, unset);
    if (value != unset)
        return value;
    if (m_autoCreate)
        file.writeInteger(section(), key, current);
    return current;
}

// An empty or blank file name leaves both translators untouched.
void ApplyLanguage(TMulLang *formLang, TMulLang *menuLang, Language &language)
{
    const QString name = language.langFile().trimmed();
    if (name.isEmpty()) {
        language.logError(QStringLiteral("LangFile is empty. LangId is ") + QString::number(language.id()));
        language.setId(0);
        return;
    }
    for (TMulLang *t : {formLang, menuLang}) {
        if (!t)
            continue;
        // Switching Active off first keeps setLangFileName from translating; switching it on runs
        // Translate once with the new file.
        t->setActive(false);
        t->setHome(language.home().root());
        t->setLangFileName(name);
        t->setActive(true);
    }
}

} // namespace rw
