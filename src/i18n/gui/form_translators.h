#pragma once

#include "i18n/untMultiLang.h"

#include <QPointer>
#include <QStringList>

class QAction;
class QMenu;
class QWidget;

namespace rw {

class Language;

// Translates a form (a QDialog or QMainWindow, or a widget whose class info
// says "Form" or "Frame") and the components it holds, from the language file
// of TMulLang (see untMultiLang.h for the key forms).
//
// The components are the form's named descendants, visited depth first in
// the order they were added to their parents. A component's name is its
// objectName; names starting with "qt_" are Qt's internals. Plain containers
// (QWidget, QFrame, QGroupBox, QTabWidget, QStackedWidget, QScrollArea,
// QSplitter, QToolBar, QDockWidget, and any class declaring
// Q_CLASSINFO("LangContainer", "true")) are looked into; every other widget
// is one control whose children belong to it. Not looked into at all:
// other forms (their own translators do them), menus (TMulMenuLang and
// TranslatePopupMenu do them) and the status bar (its panels show values).
// Skipped as components: translators, splitters, timers and actions (the
// menu items); names in IgnoreControls; components whose Tag is in
// IgnoreTags (the component only: what it contains is still visited).
//
// How the properties map onto Qt:
//   Caption  form or frame: window title; QAbstractButton, QLabel: text;
//            QGroupBox: title; QToolBar, QDockWidget: window title; a page of
//            a QTabWidget: its tab text
//   Hint     tool tip
//   Items    QComboBox and QListWidget item texts (a QListView on a model is
//            data-bound and not translated)
//   Tabs     QTabBar tab texts
//   any other name: a Qt property of that name (QString for StringProperties,
//   QStringList for StringsProperties)
// List views are QTreeViews without root decoration, and item views whose
// class declares Q_CLASSINFO("LangKind", "ListView") (column titles with
// IncludeListViewHead, items and sub-items with IncludeListViewItems); tree
// views are QTreeViews with it (nodes with IncludeTreeViewItems); header
// controls are stand-alone QHeaderViews; data grids are QTableViews that are
// not QTableWidgets (a QTableWidget is a string grid: nothing to translate).
// The form's font: FontName is the family, FontSize the size in points (a
// font set in pixels counts as pixels * 72 / 96), FontCharset the form's
// dynamic property "FontCharset" (1, the default character set, when unset).
class TMulFormLang : public TMulLang
{
    Q_OBJECT
public:
    // The owner must be a form, frame or data module (rw::Error otherwise).
    explicit TMulFormLang(QObject *owner);

    QStringList StringProperties{QStringLiteral("Caption")};
    QStringList StringsProperties{QStringLiteral("Tabs"), QStringLiteral("Items")};

    QStringList IgnoreControls() const { return m_ignoreControls; }
    void setIgnoreControls(const QStringList &names);
    bool IgnoreFormCaption() const { return m_ignoreFormCaption; }
    void setIgnoreFormCaption(bool on);
    bool IncludeListViewHead() const { return m_listViewHead; }
    void setIncludeListViewHead(bool on);
    bool IncludeListViewItems() const { return m_listViewItems; }
    void setIncludeListViewItems(bool on);
    bool IncludeTreeViewItems() const { return m_treeViewItems; }
    void setIncludeTreeViewItems(bool on);

    void Translate() override;

private:
    void translateFont(QWidget *form, const QString &formName);
    void walk(QObject *parent);
    void translateComponent(QObject *component);
    void translateProperties(QObject *object, const QString &name, bool isForm);

    QStringList m_ignoreControls;
    bool m_ignoreFormCaption = false;
    bool m_listViewHead = false;
    bool m_listViewItems = false;
    bool m_treeViewItems = false;
};

// Translates the captions of a menu bar or a menu: each item's text under
// its name + "_Caption" (a sub-menu's name is the QMenu's objectName), depth
// first. Separators are skipped; an item whose Tag (on the action or on its
// QMenu) is in IgnoreTags is skipped together with all its sub-items.
class TMulMenuLang : public TMulLang
{
    Q_OBJECT
public:
    explicit TMulMenuLang(QObject *owner);

    // A QMenuBar or QMenu; forgotten when it is destroyed.
    QWidget *Menu() const { return m_menu; }
    void setMenu(QWidget *menu);

    void Translate() override;

private:
    void translateItem(QAction *item);
    QPointer<QWidget> m_menu;
};

// Translates a popup menu that has no translator of its own from the current
// language file: each named item, depth first, separators skipped, reads
// name + "_Caption" in the section of the form that owns the item; a
// non-empty value becomes the caption as it stands (brackets kept), otherwise
// a non-empty caption is written under the key when autoCreate is true. Tags
// are not looked at. Without a current language file nothing happens.
void TranslatePopupMenu(QMenu *menu, bool autoCreate, const Language &language);

} // namespace rw
