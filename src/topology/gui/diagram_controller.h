#pragma once

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QStyle>
#include <functional>

class QToolButton;

namespace rw {

class BuildProgress;
class CommandTable;
class CoreSession;
class DiagramWindow;

// The main window's diagram page: the build sequence after a search, mouse
// work on the diagram and the tree, zoom, the side panels, extra pages and
// the hidden test menu's diagram entries. Registers ToolButton6,
// ToolButton10, btnShowHide, btnHideWarn, GetItem1, showMem21, ShowDevice1,
// ClearMemo21, N_TestLoadDevices and N_TestExportDevices.
class DiagramController : public QObject
{
    Q_OBJECT
public:
    DiagramController(CoreSession &session, DiagramWindow &window, CommandTable &commands,
                      QObject *parent = nullptr);

    // The work done when a search has ended (the wait dialog calls it as it
    // closes) or, quietly, after each automatic refresh pass: connector lines,
    // the saved or the automatic arrangement, the duplicate address check,
    // the tree order; then the tree is expanded and the window enabled. An
    // exception is shown with N_OptErrReason. False when the automatic
    // arrangement failed or an exception ended the run.
    bool BuildDiagramAfterSearch(BuildProgress &progress);

    void MyCAD1MouseEnterShape(const QString &name);
    void MyCAD1MouseLeaveShape(const QString &name);
    void MyCAD1MouseDown(const QPointF &point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                         Qt::MouseButtons buttons);
    void MyCAD1DblClick();
    // A press in the tree at pos (viewport coordinates); true when handled.
    bool TreeView1MouseDown(const QPoint &pos, Qt::MouseButton button);
    // A double click at pos on the tab bar of the work area.
    void PageControl2MouseDown(const QPoint &pos, Qt::MouseButton button, bool doubleClick);
    void ToolButton6Click();
    void ToolButton10Click();
    void btnShowHideClick();
    void btnHideWarnClick();
    void FitDiagram();
    void GetItem1Click();
    void showMem21Click();
    void ShowDevice1Click();
    void ClearMemo21Click();
    void N_TestLoadDevicesClick();
    void N_TestExportDevicesClick();

    // Test devices loaded: fill empties and fills the registry inside the
    // search's guard, whose wait dialog builds the diagram when it closes
    // (without it the registry is filled and the diagram built at once).
    std::function<void(const std::function<void()> &fill)> searchWith;
    // File choosers of the test menu (tests replace them).
    std::function<QString()> chooseTestDeviceFileToOpen;
    std::function<QString()> chooseTestDeviceFileToSave;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void repaintDiagram();
    void togglePanels(QToolButton *button, QWidget *panel, const char *showHint, const char *hideHint,
                      QStyle::StandardPixmap showIcon, QStyle::StandardPixmap hideIcon);

    CoreSession &m_session;
    DiagramWindow &m_window;
    // What the filter watches, kept here: the window's own accessors must not
    // be called from the filter, which still sees events (hide, close) while
    // the window is being destroyed.
    QObject *m_treeViewport = nullptr;
    QObject *m_pageTabs = nullptr;
};

} // namespace rw
