/*
 * Connects the main window's diagram page to the session: commands are registered in the
 * constructor, the diagram view's signals feed the mouse handlers, and an event filter intercepts
 * presses in the device tree and double clicks on the work page tab bar. Clicks on shapes and tree
 * nodes keep the tree's current node in step with the diagram, and right clicks store
 * console.selectedDevice before opening the device menu. Zoom steps, panel toggles and page
 * closing change only the diagram and the window. The test menu entries write device details to
 * the memo, rearrange the diagram, or load and save a test device file; loading either hands the
 * registry refill to searchWith or refills it and calls BuildDiagramAfterSearch directly.
 */
#include "topology/gui/diagram_controller.h"

#include "app/command_table.h"
#include "common/errors.h"
#include "console/core_session.h"
#include "devices/test_device_file.h"
#include "protocol/codec.h"
#include "devices/device_info.h"
#include "topology/diagram/gui/diagram_view.h"
#include "topology/gui/diagram_window.h"

#include <QApplication>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <cmath>

namespace rw {

namespace {

// Zoom steps land on hundredths, so ten steps of 0.1 make exactly 1.
double snapZoom(double z)
{
    // Example: 0.2 + 0.1 gives 0.30000000000000004; times 100 gives 30.000000000000004, which
    // rounds to 30 and then divides back to 0.3.
    return std::round(z * 100.0) / 100.0;
}

} // namespace

DiagramController::DiagramController(CoreSession &session, DiagramWindow &window, CommandTable &commands,
                                     QObject *parent)
    : QObject(parent), m_session(session), m_window(window)
{
    commands.add(QStringLiteral("ToolButton6"), [this] { ToolButton6Click(); });
    commands.add(QStringLiteral("ToolButton10"), [this] { ToolButton10Click(); });
    commands.add(QStringLiteral("btnShowHide"), [this] { btnShowHideClick(); });
    commands.add(QStringLiteral("btnHideWarn"), [this] { btnHideWarnClick(); });
    commands.add(QStringLiteral("GetItem1"), [this] { GetItem1Click(); });
    commands.add(QStringLiteral("showMem21"), [this] { showMem21Click(); });
    commands.add(QStringLiteral("ShowDevice1"), [this] { ShowDevice1Click(); });
    commands.add(QStringLiteral("ClearMemo21"), [this] { ClearMemo21Click(); });
    commands.add(QStringLiteral("N_TestLoadDevices"), [this] { N_TestLoadDevicesClick(); });
    commands.add(QStringLiteral("N_TestExportDevices"), [this] { N_TestExportDevicesClick(); });

    // View signals are connected only if the view exists at construction time.
    if (DiagramView *view = m_window.diagramView()) {
        connect(view, &DiagramView::mouseEnterShape, this, &DiagramController::MyCAD1MouseEnterShape);
        connect(view, &DiagramView::mouseLeaveShape, this, &DiagramController::MyCAD1MouseLeaveShape);
        connect(view, &DiagramView::mouseDown, this, &DiagramController::MyCAD1MouseDown);
        connect(view, &DiagramView::doubleClicked, this, &DiagramController::MyCAD1DblClick);
    }
    // deviceTreeView() and workPages() are dereferenced without a check, so the window must supply
    // both by the time the controller is built.
    m_treeViewport = m_window.deviceTreeView()->viewport();
    m_pageTabs = m_window.workPages()->tabBar();
    m_treeViewport->installEventFilter(this);
    m_pageTabs->installEventFilter(this);

    QWidget *parentWidget = m_window.diagramWindowWidget();
    // Uses Qt's own dialog rather than the native one; the filter lists ".txt" first, then all
    // files.
    chooseTestDeviceFileToOpen = [parentWidget] {
        QFileDialog d(parentWidget, QString(), QString(), QStringLiteral("*.txt;;*.*"));
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.setAcceptMode(QFileDialog::AcceptOpen);
        d.setFileMode(QFileDialog::ExistingFile);
        // value(0) yields an empty string when nothing is selected, which the test handlers read
        // as cancelled.
        return d.exec() == QDialog::Accepted ? d.selectedFiles().value(0) : QString();
    };
    chooseTestDeviceFileToSave = [parentWidget] {
        QFileDialog d(parentWidget, QString(), QString(), QStringLiteral("*.txt;;*.*"));
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setDefaultSuffix(QStringLiteral("txt"));
        return d.exec() == QDialog::Accepted ? d.selectedFiles().value(0) : QString();
    };
}

bool DiagramController::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_treeViewport && e->type() == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(e);
        // When TreeView1MouseDown reports the press as handled, returning true keeps it from the
        // tree, so the tree's own selection code does not run after the menu.
        if (TreeView1MouseDown(me->position().toPoint(), me->button()))
            return true;
    }
    if (watched == m_pageTabs && e->type() == QEvent::MouseButtonDblClick) {
        auto *me = static_cast<QMouseEvent *>(e);
        // Tab bar double clicks are acted on but not swallowed; they still reach the tab bar.
        PageControl2MouseDown(me->position().toPoint(), me->button(), true);
    }
    // The base filter returns false, so every other event is delivered as usual.
    return QObject::eventFilter(watched, e);
}

// --- the build sequence -------------------------------------------------------

bool DiagramController::BuildDiagramAfterSearch(BuildProgress &progress)
{
    // The search's wait is over whoever builds: its answers are in.
    if (m_session.console.pending() == PendingOp::Search)
        m_session.console.operation->finish(OperationOutcome::Success);
    bool ok = false;
    try {
        // The result comes only from the builder; expanding the tree and processing events
        // afterwards do not change it.
        ok = m_session.builder.BuildDiagram(progress);
        m_window.deviceTreeView()->expandAll();
        // Runs pending events, such as repaints of the expanded tree, before the caller goes on.
        QCoreApplication::processEvents();
    } catch (const std::exception &e) {
        m_session.console.messages->plain(m_session.catalog.GetMsgText("N_OptErrReason") + ErrorText(e));
        ok = false;
    }
    return ok;
}

// --- the diagram ----------------------------------------------------------------

void DiagramController::repaintDiagram()
{
    // Repaints only the view's viewport, later, through the event loop.
    if (DiagramView *v = m_window.diagramView())
        v->viewport()->update();
}

void DiagramController::MyCAD1MouseEnterShape(const QString &name)
{
    // Only device groups fill status panel 1 (the IP attribute) and panel 3 (MAC text from the
    // key); lines or unknown names leave the panels alone but still repaint.
    const TMyShape *shape = m_session.diagram.findShape(name);
    if (shape && shape->isGroup()) {
        m_window.setStatusPanelText(1, m_session.registry.attribute(shape->name(), device_info::kIp));
        m_window.setStatusPanelText(3, MacTextFromKey(shape->name()));
    }
    repaintDiagram();
}

void DiagramController::MyCAD1MouseLeaveShape(const QString &)
{
    // Both panels are cleared whatever shape was left.
    m_window.setStatusPanelText(1, QString());
    m_window.setStatusPanelText(3, QString());
}

void DiagramController::MyCAD1MouseDown(const QPointF &point, Qt::MouseButton button,
                                        Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    DiagramDocument &diagram = m_session.diagram;
    TMyGroup *shape = diagram.hitTest(point);
    if (!shape)
        return; // empty space: the selected device stays
    // Brings the tree's current node in step with the clicked device when the tree has a node for
    // its key; focus moves only if the tree can take it and is shown.
    if (const QModelIndex node = m_session.tree.indexOfKey(shape->name()); node.isValid()) {
        QTreeView *tree = m_window.deviceTreeView();
        if (tree->focusPolicy() != Qt::NoFocus && tree->isVisible())
            tree->setFocus();
        tree->setCurrentIndex(node);
        repaintDiagram();
    }
    // Masks off bits other than these four (keypad, group switch), so Ctrl+Alt counts even if such
    // a bit is also set.
    const Qt::KeyboardModifiers mods =
        modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    // This tests the buttons held down, not the button that triggered the event: only the middle
    // button, with Ctrl and Alt and no other of the four modifiers.
    if (mods == (Qt::ControlModifier | Qt::AltModifier) && buttons == Qt::MiddleButton) {
        // A diagnostic of old: nothing sets these attributes any more.
        m_session.console.messages->plain(QStringLiteral("Z: ") + QString::number(diagram.zoom()) +
                                          QStringLiteral(" ,X: ") + shape->userData().get(QStringLiteral("X")) +
                                          QStringLiteral(", Y: ") + shape->userData().get(QStringLiteral("Y")));
        return;
    }
    // A right click stores the device for the menu, raises its shape with an undo record, then
    // opens the menu; other buttons stop after the tree selection.
    if (button == Qt::RightButton) {
        m_session.console.selectedDevice = shape->name();
        diagram.bringToFront(shape, RecordUndo::Yes);
        m_window.popupDeviceMenu();
    }
}

void DiagramController::MyCAD1DblClick()
{
    // Asks the view to reroute whatever is selected, then repaints.
    if (DiagramView *v = m_window.diagramView())
        v->rerouteSelected();
    repaintDiagram();
}

// --- the tree -----------------------------------------------------------------

bool DiagramController::TreeView1MouseDown(const QPoint &pos, Qt::MouseButton button)
{
    QTreeView *tree = m_window.deviceTreeView();
    // A press on empty space clears both the selection and the current node, whatever the button.
    const QModelIndex under = tree->indexAt(pos);
    if (!under.isValid()) {
        tree->selectionModel()->clearSelection();
        tree->setCurrentIndex(QModelIndex());
    }
    // Returning false lets the tree handle every other button itself.
    if (button != Qt::RightButton)
        return false;
    // A right click selects the node under the mouse first.
    if (under.isValid())
        tree->setCurrentIndex(under);
    // Read after the assignment above, so on a right click over a node this is that node.
    const QModelIndex current = tree->currentIndex();
    // A right click is consumed even when no selected node is under it; then no menu opens.
    if (!current.isValid() || !tree->selectionModel()->isSelected(current))
        return true;
    // A device node or one of its lines stands for the device; the root
    // opens nothing.
    const QString key = m_session.tree.keyAt(current);
    // The root has no key, so it gets no menu.
    if (key.isEmpty())
        return true;
    // Stored before the menu opens, which happens in the window.
    m_session.console.selectedDevice = key;
    m_window.popupDeviceMenu();
    return true;
}

// --- zoom, panels, pages ----------------------------------------------------------

void DiagramController::ToolButton6Click()
{
    // Below 1 the zoom grows by 0.1, from 1 up by 1: 0.9 becomes 1.0, 1 becomes 2, and at kMaxZoom
    // it stays put.
    DiagramDocument &diagram = m_session.diagram;
    double z = diagram.zoom();
    if (z < 1)
        z += 0.1;
    else if (z < DiagramDocument::kMaxZoom)
        z += 1;
    // The clamp also catches a step that overshoots, such as 1.5 + 1 when kMaxZoom is below 2.5.
    diagram.setZoom(std::min(snapZoom(z), DiagramDocument::kMaxZoom));
}

void DiagramController::ToolButton10Click()
{
    DiagramDocument &diagram = m_session.diagram;
    // The reverse of ToolButton6Click: 2 becomes 1, 1 becomes 0.9, and kMinZoom stays put;
    // std::max catches a step below the floor.
    double z = diagram.zoom();
    if (z > 1)
        z -= 1;
    else if (z > DiagramDocument::kMinZoom)
        z -= 0.1;
    diagram.setZoom(std::max(snapZoom(z), DiagramDocument::kMinZoom));
}

void DiagramController::togglePanels(QToolButton *button, QWidget *panel, const char *showHint,
                                     const char *hideHint, QStyle::StandardPixmap showIcon,
                                     QStyle::StandardPixmap hideIcon)
{
    // Without the button nothing is toggled.
    if (!button)
        return;
    // The button remembers the state ("show" while the panel is hidden); its
    // label tells the operator what a click will do.
    const bool visible = !button->property("caption").toString().contains(QLatin1String("show"));
    // A caption with no "show" counts as visible, so with no caption set the first click hides the
    // panel.
    panel->setVisible(!visible);
    button->setProperty("caption", visible ? QStringLiteral("show") : QStringLiteral("hide"));
    const QString hint = m_session.catalog.GetMsgText(visible ? showHint : hideHint);
    button->setText(hint);
    button->setToolTip(hint);
    button->setIcon(button->style()->standardIcon(visible ? showIcon : hideIcon));
    // Flushes the layout requests the visibility change posted, so the view has its new size
    // before FitDiagram fits the diagram to it.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    FitDiagram();
}

void DiagramController::btnShowHideClick()
{
    togglePanels(m_window.toolButton(QStringLiteral("btnShowHide")), m_window.treePanel(), "N_ViewLeftList",
                 "N_HideLeftList", QStyle::SP_ArrowRight, QStyle::SP_ArrowLeft);
}

void DiagramController::btnHideWarnClick()
{
    togglePanels(m_window.toolButton(QStringLiteral("btnHideWarn")), m_window.alarmPanel(), "N_ViewAlarmList",
                 "N_HideAlarmList", QStyle::SP_ArrowUp, QStyle::SP_ArrowDown);
}

void DiagramController::FitDiagram()
{
    if (DiagramView *v = m_window.diagramView())
        v->FitDiagram();
}

void DiagramController::PageControl2MouseDown(const QPoint &pos, Qt::MouseButton button, bool doubleClick)
{
    if (button != Qt::LeftButton || !doubleClick)
        return;
    QTabWidget *pages = m_window.workPages();
    const int index = pages->tabBar()->tabAt(pos);
    // Tab 0 is the diagram page and -1 means no tab under the mouse; neither is closed.
    if (index <= 0)
        return;
    QWidget *page = pages->widget(index);
    // The page's browser (kept in its "Tag") goes first, then the page.
    if (auto *browser = page->property("Tag").value<QObject *>())
        delete browser;
    pages->removeTab(index);
    // Deletion is deferred to the event loop, since this code runs inside the tab bar's own event.
    page->deleteLater();
}

// --- the hidden test menu -----------------------------------------------------------

void DiagramController::GetItem1Click()
{
    // Rearranges every device in the registry, not just the drawn ones.
    m_session.builder.arranger().ArrangeTopology(m_session.registry.deviceKeys());
}

void DiagramController::showMem21Click()
{
    m_session.console.messages->plain(m_window.testMemoEdit()->toPlainText());
}

void DiagramController::ClearMemo21Click()
{
    m_window.testMemoEdit()->clear();
}

void DiagramController::ShowDevice1Click()
{
    const DiagramDocument &diagram = m_session.diagram;
    QPlainTextEdit *memo = m_window.testMemoEdit();
    // Only shapes that are groups with a registered device are printed; lines and unknown keys are
    // skipped.
    for (int i = 0; i < diagram.shapeCount(); ++i) {
        const TMyShape *s = diagram.shapeAt(i);
        const Device *device = s->isGroup() ? m_session.registry.FindDevice(s->name()) : nullptr;
        if (!device)
            continue;
        const auto get = [device](const QString &name) { return DeviceAttribute(*device, name); };
        const QString ringNum = get(device_info::kRingNum);
        memo->appendPlainText(QStringLiteral("MAC: ") + s->name() + QStringLiteral(" IP: ") +
                              get(device_info::kIp) + QStringLiteral(" RingNum: ") + ringNum);
        // An unreadable ring number counts as 0 and prints no slot lines; larger numbers are
        // capped at kMaxRingSlots.
        const int n = std::min(attributeInt(ringNum, 0), kMaxRingSlots);
        for (int k = 1; k <= n; ++k) {
            // E.g. "  Rid1: <id> RTp1: <type>", followed by each of the slot's two port letters as
            // " <letter>: <port>/<his port> <device>".
            QString line =
                QStringLiteral("  Rid%1: %2 RTp%1: %3").arg(k).arg(get(ridKey(k)), get(rtpKey(k)));
            for (int which = 0; which < 2; ++which) {
                const QChar letter = slotPortLetter(k, which);
                const PortKeys keys = portKeys(letter);
                line += QStringLiteral(" %1: %2/%3 %4")
                            .arg(letter)
                            .arg(get(keys.port), get(keys.hisPort), get(keys.device));
            }
            memo->appendPlainText(line);
        }
    }
}

void DiagramController::N_TestLoadDevicesClick()
{
    if (!chooseTestDeviceFileToOpen)
        return;
    const QString file = chooseTestDeviceFileToOpen();
    if (file.isEmpty())
        return;
    // A failed read shows its error and leaves the registry as it was.
    const TestDeviceFile::Loaded loaded = TestDeviceFile::read(file);
    if (!loaded.ok) {
        m_session.console.messages->plain(m_session.catalog.GetMsgText("N_OptErrReason") + loaded.error);
        return;
    }
    // fill refers to loaded, which lives only during this call, so searchWith has to run fill
    // before it returns.
    const auto fill = [this, &loaded] {
        m_session.registry.ClearDevices();
        for (const DeviceAnnouncement &a : loaded.devices)
            m_session.registry.AddDevice(a);
    };
    if (searchWith) {
        // Here the diagram is built by searchWith's wait dialog when it closes, not in this
        // method.
        searchWith(fill);
        return;
    }
    // Without searchWith the registry is refilled and the diagram built at once, with no progress
    // shown.
    fill();
    BuildDiagramAfterSearch(BuildProgress::silent());
}

void DiagramController::N_TestExportDevicesClick()
{
    if (!chooseTestDeviceFileToSave)
        return;
    const QString file = chooseTestDeviceFileToSave();
    if (file.isEmpty())
        return;
    QString error;
    // Writes every device in the registry; on failure the writer's error text is shown.
    if (!TestDeviceFile::write(m_session.registry, file, &error))
        m_session.console.messages->plain(m_session.catalog.GetMsgText("N_OptErrReason") + error);
}

} // namespace rw
