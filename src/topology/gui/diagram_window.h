#pragma once

#include <QString>

class QPlainTextEdit;
class QPoint;
class QTabWidget;
class QToolButton;
class QTreeView;
class QWidget;

namespace rw {

class DiagramView;

// What the diagram controller sees of the main window.
class DiagramWindow
{
public:
    virtual ~DiagramWindow() = default;

    virtual QWidget *diagramWindowWidget() = 0;
    virtual DiagramView *diagramView() const = 0;
    virtual QTreeView *deviceTreeView() const = 0;
    // The work pages (the diagram page and the pages opened beside it).
    virtual QTabWidget *workPages() const = 0;
    // The side panels the tool bar hides and shows, and the buttons that do.
    virtual QWidget *treePanel() const = 0;
    virtual QWidget *alarmPanel() const = 0;
    virtual QToolButton *toolButton(const QString &objectName) const = 0;
    virtual void setStatusPanelText(int panel, const QString &text) = 0;
    // Opens the device popup menu at the mouse.
    virtual void popupDeviceMenu() = 0;
    // The hidden test memo.
    virtual QPlainTextEdit *testMemoEdit() const = 0;
};

} // namespace rw
