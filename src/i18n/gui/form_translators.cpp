/*
 * Translates the texts of Qt widgets, item models and menus through the TMulLang key lookups.
 * TMulFormLang::Translate starts at the owning form: it translates the font and the form's own
 * properties, then walk visits the children depth first. Each child goes to translateComponent,
 * which takes an item-view branch or falls back to translateProperties. readText/readLines and
 * writeText/writeLines map property names onto Qt and are used as pairs, so a value is written
 * only where one was read. TMulMenuLang walks a menu's actions recursively, while
 * TranslatePopupMenu reads and optionally writes captions directly in the language file.
 */
#include "i18n/gui/form_translators.h"

#include "i18n/language.h"
#include "storage/profile_file.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMetaClassInfo>
#include <QMetaProperty>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <cmath>
#include <optional>

namespace rw {

namespace {

// Builds keys for indexed entries: indexed("lv_ColumnCaption", 2) gives "lv_ColumnCaption[2]";
// chaining two calls yields keys such as "lv_SubItem[3]Caption[0]".
QString indexed(const QString &prefix, int i)
{
    return prefix + QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
}

// Unnamed objects and names with the "qt_" prefix get no key, so an object needs an objectName of
// its own to be translated.
bool isQtInternal(const QString &name)
{
    return name.isEmpty() || name.startsWith(QLatin1String("qt_"));
}

// The name a form goes by in its keys: its objectName, else its class name
// without the leading "T" (TFrmIp -> FrmIp).
QString formNameOf(const QObject *form)
{
    // An explicit objectName wins, so renaming the form object changes the prefix of every key of
    // the form.
    if (!form->objectName().isEmpty())
        return form->objectName();
    QString name = SectionOf(form);
    if (name.startsWith(QLatin1Char('T')))
        name.remove(0, 1);
    return name;
}

// True only when the class declares a Q_CLASSINFO of that name with exactly that value; the
// comparison is case-sensitive, so "True" does not count.
bool hasClassInfo(const QObject *o, const char *name, const char *value)
{
    const QMetaObject *mo = o->metaObject();
    const int i = mo->indexOfClassInfo(name);
    return i >= 0 && qstrcmp(mo->classInfo(i).value(), value) == 0;
}

// A page of a tab widget: the widget's tab widget and index.
std::optional<std::pair<QTabWidget *, int>> tabPage(QWidget *w)
{
    // A QTabWidget keeps its pages in an inner QStackedWidget, so a page's grandparent is the tab
    // widget; a widget placed any other way, or not found by indexOf, is not a tab page.
    auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget());
    auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    if (!tabs)
        return std::nullopt;
    const int i = tabs->indexOf(w);
    if (i < 0)
        return std::nullopt;
    return std::make_pair(tabs, i);
}

// A QString Qt property of that exact name, declared or dynamic.
bool hasQtProperty(const QObject *o, const QString &name, QMetaType::Type type)
{
    // Property names are Latin-1 byte strings in Qt's meta system. A declared property is judged
    // by its declared type, even when it is unset. Only when no property is declared is the
    // dynamic property's current value checked, so an unset dynamic property never matches.
    const QByteArray n = name.toLatin1();
    const int i = o->metaObject()->indexOfProperty(n.constData());
    if (i >= 0)
        return o->metaObject()->property(i).metaType().id() == type;
    const QVariant v = o->property(n.constData());
    return v.isValid() && v.metaType().id() == type;
}

std::optional<QString> readText(QObject *o, const QString &prop, bool isForm)
{
    auto *w = qobject_cast<QWidget *>(o);
    // Caption has no single Qt counterpart, so the first matching widget kind decides where the
    // text lives. A widget of none of these kinds yields nullopt, and writeText is then never
    // called for it. A non-widget object falls through to the generic property lookup.
    if (prop == QLatin1String("Caption") && w) {
        if (isForm)
            return w->windowTitle();
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            return b->text();
        if (auto *l = qobject_cast<QLabel *>(w))
            return l->text();
        if (auto *g = qobject_cast<QGroupBox *>(w))
            return g->title();
        if (qobject_cast<QToolBar *>(w) || qobject_cast<QDockWidget *>(w))
            return w->windowTitle();
        if (const auto page = tabPage(w))
            return page->first->tabText(page->second);
        return std::nullopt;
    }
    // Hint returns the tool tip even when it is empty, so an empty tip still goes through
    // translateText.
    if (prop == QLatin1String("Hint") && w)
        return w->toolTip();
    // Any other name, and Caption or Hint on a non-widget, counts only if a QString property of
    // that name exists.
    if (hasQtProperty(o, prop, QMetaType::QString))
        return o->property(prop.toLatin1().constData()).toString();
    return std::nullopt;
}

void writeText(QObject *o, const QString &prop, bool isForm, const QString &text)
{
    auto *w = qobject_cast<QWidget *>(o);
    // The branches mirror readText, so the text goes back where it was read. Toolbars and docks
    // are tested together with the form because they also keep their caption in the window title.
    if (prop == QLatin1String("Caption") && w) {
        if (isForm || qobject_cast<QToolBar *>(w) || qobject_cast<QDockWidget *>(w))
            w->setWindowTitle(text);
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            b->setText(text);
        else if (auto *l = qobject_cast<QLabel *>(w))
            l->setText(text);
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            g->setTitle(text);
        else if (const auto page = tabPage(w))
            page->first->setTabText(page->second, text);
        return;
    }
    if (prop == QLatin1String("Hint") && w) {
        w->setToolTip(text);
        return;
    }
    // Reached only after readText found a QString property of this name, so this updates that
    // property.
    o->setProperty(prop.toLatin1().constData(), text);
}

std::optional<QStringList> readLines(QObject *o, const QString &prop)
{
    // Items and Tabs map onto the item texts of the widget kinds below; on any other class these
    // names fall through to a QStringList property of the same name.
    if (prop == QLatin1String("Items")) {
        if (auto *c = qobject_cast<QComboBox *>(o)) {
            QStringList lines;
            for (int i = 0; i < c->count(); ++i)
                lines << c->itemText(i);
            return lines;
        }
        if (auto *l = qobject_cast<QListWidget *>(o)) {
            QStringList lines;
            for (int i = 0; i < l->count(); ++i)
                lines << l->item(i)->text();
            return lines;
        }
    }
    if (prop == QLatin1String("Tabs")) {
        if (auto *t = qobject_cast<QTabBar *>(o)) {
            QStringList lines;
            for (int i = 0; i < t->count(); ++i)
                lines << t->tabText(i);
            return lines;
        }
    }
    if (hasQtProperty(o, prop, QMetaType::QStringList))
        return o->property(prop.toLatin1().constData()).toStringList();
    return std::nullopt;
}

void writeLines(QObject *o, const QString &prop, const QStringList &lines)
{
    // Lines are matched to items by position, only up to the shorter of the two lists. Extra
    // translated lines are dropped and extra items keep their text, so translation never adds or
    // removes items.
    if (auto *c = qobject_cast<QComboBox *>(o); c && prop == QLatin1String("Items")) {
        for (int i = 0; i < lines.size() && i < c->count(); ++i)
            c->setItemText(i, lines.at(i));
    } else if (auto *l = qobject_cast<QListWidget *>(o); l && prop == QLatin1String("Items")) {
        for (int i = 0; i < lines.size() && i < l->count(); ++i)
            l->item(i)->setText(lines.at(i));
    } else if (auto *t = qobject_cast<QTabBar *>(o); t && prop == QLatin1String("Tabs")) {
        for (int i = 0; i < lines.size() && i < t->count(); ++i)
            t->setTabText(i, lines.at(i));
    } else {
        o->setProperty(prop.toLatin1().constData(), lines);
    }
}

// Components whose inside is not the form's business.
bool isSeparateSubtree(const QObject *o)
{
    // Objects with an OwnerKind of their own, and menu, menu-bar or status-bar widgets, are
    // skipped together with everything inside them; walk neither translates them nor enters them.
    return OwnerKindOf(o) != OwnerKind::None || qobject_cast<const QMenu *>(o) ||
           qobject_cast<const QMenuBar *>(o) || qobject_cast<const QStatusBar *>(o);
}

// Decides whether walk descends; a non-container is translated as one control and its children are
// left alone.
bool isContainer(const QObject *o)
{
    if (!o->isWidgetType())
        return false;
    const QByteArray cls = o->metaObject()->className();
    // An exact class-name test: subclasses such as QLabel are controls, not containers, unless
    // they declare the LangContainer class info or inherit one of the classes listed below.
    if (cls == "QWidget" || cls == "QFrame")
        return true;
    if (hasClassInfo(o, "LangContainer", "true"))
        return true;
    for (const char *c : {"QGroupBox", "QTabWidget", "QStackedWidget", "QScrollArea", "QSplitter", "QToolBar",
                          "QDockWidget"})
        if (o->inherits(c))
            return true;
    return false;
}

bool isSkippedKind(const QObject *o)
{
    // These are skipped only as components: walk checks containment separately, so it still enters
    // a QSplitter and translates its children.
    return qobject_cast<const TMulLang *>(o) || qobject_cast<const QSplitter *>(o) ||
           qobject_cast<const QSplitterHandle *>(o) || qobject_cast<const QTimer *>(o) ||
           qobject_cast<const QAction *>(o);
}

int pointSizeOf(const QFont &f)
{
    // A font set in points keeps its size. A pixel font is converted at 96 pixels per inch and
    // rounded, e.g. 16 px * 72 / 96 = 12 pt. A font with neither size yields 0.
    if (f.pointSize() > 0)
        return f.pointSize();
    return f.pixelSize() > 0 ? int(std::lround(f.pixelSize() * 72.0 / 96.0)) : 0;
}

void collectNodes(const QAbstractItemModel *m, const QModelIndex &parent, QList<QModelIndex> &out)
{
    // Pre-order over column 0: each node is listed before its children. For roots A (children A1,
    // A2) and B, the order is A=0, A1=1, A2=2, B=3, and those numbers become the ItemText indices.
    for (int r = 0; r < m->rowCount(parent); ++r) {
        const QModelIndex i = m->index(r, 0, parent);
        out << i;
        collectNodes(m, i, out);
    }
}

} // namespace

// --- TMulFormLang -------------------------------------------------------------

TMulFormLang::TMulFormLang(QObject *owner) : TMulLang(owner) {}

void TMulFormLang::setIgnoreControls(const QStringList &names)
{
    // Names are compared with objectName exactly; an ignored container is still walked, so its
    // children are translated.
    m_ignoreControls = names;
    changed();
}

void TMulFormLang::setIgnoreFormCaption(bool on)
{
    // Only the form's own Caption is affected; Caption properties of controls are still
    // translated.
    m_ignoreFormCaption = on;
    changed();
}

void TMulFormLang::setIncludeListViewHead(bool on)
{
    m_listViewHead = on;
    changed();
}

void TMulFormLang::setIncludeListViewItems(bool on)
{
    m_listViewItems = on;
    changed();
}

void TMulFormLang::setIncludeTreeViewItems(bool on)
{
    // With this flag off a tree view is not skipped: translateComponent falls through and
    // translates its ordinary properties.
    m_treeViewItems = on;
    changed();
}

// Does nothing unless the owner is a QWidget of kind Form or Frame. The form's own keys are
// formName_Prop, while controls use their objectName as the prefix.
void TMulFormLang::Translate()
{
    const OwnerKind kind = OwnerKindOf(owner());
    auto *form = qobject_cast<QWidget *>(owner());
    if (!form || (kind != OwnerKind::Form && kind != OwnerKind::Frame))
        return;
    const QString formName = formNameOf(form);
    translateFont(form, formName);
    for (const QString &prop : StringProperties) {
        if (prop == QLatin1String("Caption") && m_ignoreFormCaption)
            continue;
        if (const auto text = readText(form, prop, true))
            writeText(form, prop, true, translateText(formName + QLatin1Char('_') + prop, *text));
    }
    for (const QString &prop : StringsProperties)
        if (const auto lines = readLines(form, prop))
            writeLines(form, prop, translateLines(formName + QLatin1Char('_') + prop, *lines));
    // The form itself never passes through translateComponent, so IgnoreControls and tags do not
    // apply to it; only its children are walked.
    walk(form);
}

// Each attribute is looked up under formName_FontName, _FontSize and _FontCharset, with the
// current value as default. Family and size are applied only when they differ, and setFont is
// called at most once. A size of 0 or less leaves the size alone. The FontCharset dynamic property
// is always written back, so after the first Translate it is always set.
void TMulFormLang::translateFont(QWidget *form, const QString &formName)
{
    QFont f = form->font();
    const QString family = translateFontName(formName + QStringLiteral("_FontName"), f.family());
    const int current = pointSizeOf(f);
    const int size = translateFontNumber(formName + QStringLiteral("_FontSize"), current, 0);
    // An unset FontCharset counts as 1 for the lookup.
    const QVariant cs = form->property("FontCharset");
    const int charset =
        translateFontNumber(formName + QStringLiteral("_FontCharset"), cs.isValid() ? cs.toInt() : 1, -1);
    bool changedFont = false;
    if (family != f.family()) {
        f.setFamily(family);
        changedFont = true;
    }
    if (size > 0 && size != current) {
        f.setPointSize(size);
        changedFont = true;
    }
    if (changedFont)
        form->setFont(f);
    form->setProperty("FontCharset", charset);
}

void TMulFormLang::walk(QObject *parent)
{
    // A copy: translating must not be upset by children that come or go.
    const QObjectList children = parent->children();
    for (QObject *child : children) {
        if (isSeparateSubtree(child))
            continue;
        // A component is translated before its children are entered, so a group box title comes
        // before the texts inside it.
        translateComponent(child);
        if (isContainer(child))
            walk(child);
    }
}

// Name and tag skips come first. A skipped component is left untouched here, but walk still enters
// it if it is a container.
void TMulFormLang::translateComponent(QObject *c)
{
    const QString name = c->objectName();
    if (isQtInternal(name) || isSkippedKind(c) || m_ignoreControls.contains(name) || isIgnoredTag(c))
        return;

    auto *tree = qobject_cast<QTreeView *>(c);
    // The list-view test comes before the tree test, so a QTreeView without root decoration is
    // keyed by row and column as a list view, not as tree nodes.
    const bool listView = hasClassInfo(c, "LangKind", "ListView") || (tree && !tree->rootIsDecorated());
    if (listView) {
        QAbstractItemModel *m = static_cast<QAbstractItemView *>(c)->model();
        if (!m)
            return;
        if (m_listViewHead)
            for (int i = 0; i < m->columnCount(); ++i)
                m->setHeaderData(i, Qt::Horizontal,
                                 translateText(indexed(name + QStringLiteral("_ColumnCaption"), i),
                                               m->headerData(i, Qt::Horizontal).toString()));
        // Only top-level rows are visited. Column 0 uses _ItemCaption[r]; column c > 0 uses
        // _SubItem[r]Caption[c-1], so row 3, column 1 is name_SubItem[3]Caption[0].
        if (m_listViewItems)
            for (int r = 0; r < m->rowCount(); ++r) {
                const QModelIndex item = m->index(r, 0);
                m->setData(item, translateText(indexed(name + QStringLiteral("_ItemCaption"), r),
                                               item.data().toString()));
                for (int j = 0; j + 1 < m->columnCount(); ++j) {
                    const QModelIndex sub = m->index(r, j + 1);
                    const QString key =
                        indexed(name + QStringLiteral("_SubItem"), r) + indexed(QStringLiteral("Caption"), j);
                    m->setData(sub, translateText(key, sub.data().toString()));
                }
            }
        // List views return here whatever the flags, so their ordinary properties are never
        // translated.
        return;
    } else if (tree) {
        QAbstractItemModel *m = tree->model();
        // With the flag off, control falls through to translateProperties below. With it on, every
        // node at every depth is keyed by its pre-order position, so inserting a node shifts the
        // keys of all later nodes.
        if (m_treeViewItems) {
            if (!m)
                return;
            QList<QModelIndex> nodes;
            collectNodes(m, {}, nodes);
            for (int i = 0; i < nodes.size(); ++i)
                m->setData(nodes.at(i), translateText(indexed(name + QStringLiteral("_ItemText"), i),
                                                      nodes.at(i).data().toString()));
            return;
        }
    } else if (auto *header = qobject_cast<QHeaderView *>(c)) {
        // Sections are counted from the header, not the model, and written in the header's own
        // orientation, so a vertical header translates row titles.
        if (QAbstractItemModel *m = header->model())
            for (int i = 0; i < header->count(); ++i)
                m->setHeaderData(i, header->orientation(),
                                 translateText(indexed(name + QStringLiteral("_SectionsText"), i),
                                               m->headerData(i, header->orientation()).toString()));
        return;
    } else if (auto *grid = qobject_cast<QTableView *>(c); grid && !qobject_cast<QTableWidget *>(c)) {
        if (QAbstractItemModel *m = grid->model())
            for (int i = 0; i < m->columnCount(); ++i)
                m->setHeaderData(i, Qt::Horizontal,
                                 translateText(indexed(name + QStringLiteral("_ColumnsCaption"), i),
                                               m->headerData(i, Qt::Horizontal).toString()));
        return;
    }
    translateProperties(c, name, false);
}

// isForm reaches readText and writeText so that Caption means the window title only for the form;
// single texts and lists are both keyed name_Prop.
void TMulFormLang::translateProperties(QObject *object, const QString &name, bool isForm)
{
    for (const QString &prop : StringProperties)
        if (const auto text = readText(object, prop, isForm))
            writeText(object, prop, isForm, translateText(name + QLatin1Char('_') + prop, *text));
    for (const QString &prop : StringsProperties)
        if (const auto lines = readLines(object, prop))
            writeLines(object, prop, translateLines(name + QLatin1Char('_') + prop, *lines));
}

// --- TMulMenuLang -------------------------------------------------------------

namespace {

QString itemName(const QAction *item)
{
    // An item that opens a sub-menu is keyed by the QMenu's objectName, not the action's.
    if (const QMenu *sub = item->menu())
        return sub->objectName();
    return item->objectName();
}

bool isSeparatorItem(const QAction *item)
{
    // An item captioned "-" also counts as a separator and gets neither a key nor a sub-menu walk.
    return item->isSeparator() || item->text() == QLatin1String("-");
}

} // namespace

TMulMenuLang::TMulMenuLang(QObject *owner) : TMulLang(owner) {}

void TMulMenuLang::setMenu(QWidget *menu)
{
    m_menu = menu;
    changed();
}

void TMulMenuLang::Translate()
{
    // m_menu is a QPointer, so a destroyed menu leaves nothing to do; the action list is copied
    // before the loop.
    if (!m_menu)
        return;
    const QList<QAction *> items = m_menu->actions();
    for (QAction *item : items)
        translateItem(item);
}

void TMulMenuLang::translateItem(QAction *item)
{
    if (isSeparatorItem(item))
        return;
    QMenu *sub = item->menu();
    // An ignored tag on the action or on its menu returns before the recursion, so the whole
    // subtree is skipped. An unnamed item, by contrast, only keeps its own caption; its sub-items
    // are still translated.
    if (isIgnoredTag(item) || (sub && isIgnoredTag(sub)))
        return;
    const QString name = itemName(item);
    if (!isQtInternal(name))
        item->setText(translateText(name + QStringLiteral("_Caption"), item->text()));
    if (sub) {
        const QList<QAction *> subItems = sub->actions();
        for (QAction *a : subItems)
            translateItem(a);
    }
}

// --- TranslatePopupMenu -------------------------------------------------------

namespace {

// Reads the language file directly rather than through translateText, and a value found replaces
// the caption exactly as stored. The section is chosen per item: the item's owning component if
// there is one, else the fallback, which is passed unchanged into every sub-menu.
void translatePopupItems(QMenu *menu, bool autoCreate, ProfileFile &file, const QString &fallbackSection)
{
    const QList<QAction *> items = menu->actions();
    for (QAction *item : items) {
        if (isSeparatorItem(item))
            continue;
        const QString name = itemName(item);
        if (!isQtInternal(name)) {
            const QObject *owner = OwningComponent(item);
            const QString section = owner ? SectionOf(owner) : fallbackSection;
            const QString key = name + QStringLiteral("_Caption");
            const QString value = file.readString(section, key);
            // An empty value means the key is absent or blank. With autoCreate the current caption
            // is written under the key so that later reads find it; an empty caption is never
            // written.
            if (!value.isEmpty())
                item->setText(value);
            else if (!item->text().isEmpty() && autoCreate)
                file.writeString(section, key, item->text());
        }
        if (QMenu *sub = item->menu())
            translatePopupItems(sub, autoCreate, file, fallbackSection);
    }
}

} // namespace

void TranslatePopupMenu(QMenu *menu, bool autoCreate, const Language &language)
{
    // A blank language file name means no language has been chosen, so no file is opened. One
    // ProfileFile serves the whole menu tree, and the fallback section is that of the menu's
    // owner, else the menu's own.
    if (!menu || language.langFile().trimmed().isEmpty())
        return;
    ProfileFile file(language.langFilePath());
    const QObject *owner = OwningComponent(menu);
    translatePopupItems(menu, autoCreate, file, owner ? SectionOf(owner) : SectionOf(menu));
}

} // namespace rw
