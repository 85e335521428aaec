// The main window's diagram page: the build sequence after a search, mouse
// work on the diagram and the tree, zoom, the side panels, extra pages and
// the hidden test menu.

#include "app/UMain.h"

#include "common/console_message.h"
#include "common/errors.h"
#include "devices/registry.h"
#include "devices/test_device_file.h"
#include "i18n/message_catalog.h"
#include "topology/diagram/diagram_document.h"
#include "topology/diagram/gui/diagram_view.h"
#include "topology/diagram_build.h"
#include "topology/link_model.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStandardItemModel>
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
    // Rounds the float error out of each step: 0.2 + 0.1 gives 0.30000000000000004, times 100 is
    // 30.000000000000004, which rounds to 30 and comes back as 0.3.
    return std::round(z * 100.0) / 100.0;
}

// "MAC0011223344AB" -> "00-11-22-33-44-AB"
QString macPairs(const QString &key)
{
    // Skips the three-letter prefix and takes six two-character pieces from positions 3, 5, … 13,
    // so a key needs at least 15 characters. A shorter key gives short or empty pieces, and the
    // dashes still join them.
    QStringList pairs;
    for (int i = 0; i < 6; ++i)
        pairs << key.mid(3 + 2 * i, 2);
    return pairs.join(QLatin1Char('-'));
}

} // namespace

DiagramView *TFrmMain::diagramView() const
{
    // Null when no view is stored or the stored object is not a DiagramView. Every caller below
    // checks the result.
    return qobject_cast<DiagramView *>(m_ctx.diagramView);
}

void TFrmMain::rewire(const QString &actionName, void (TFrmMain::*handler)())
{
    // A missing action is skipped. Any earlier triggered connection to this window is dropped
    // first, so the handler runs once per trigger rather than once per connection.
    if (auto *a = findChild<QAction *>(actionName)) {
        disconnect(a, &QAction::triggered, this, nullptr);
        connect(a, &QAction::triggered, this, handler);
    }
}

void TFrmMain::buildDiagramPage()
{
    // Without a registry no builder is made. BuildDiagramAfterSearch then only re-enables the
    // window and returns false, and GetItem1Click does nothing.
    if (m_ctx.registry) {
        TopologyHooks hooks;
        // The message is posted, not handled in place, so the window deals with it from the event
        // loop after the builder's current call returns.
        hooks.postConsoleMessage = [this] {
            QCoreApplication::postEvent(this, new ConsoleMessageEvent(3333, 0));
        };
        hooks.processEvents = [] { QCoreApplication::processEvents(); };
        // waitCaption and waitProgress are looked up on every call, so they may be set or cleared
        // after this point. A null one just drops the text or percent.
        hooks.caption = [this](const QString &text) {
            if (waitCaption)
                waitCaption(text);
        };
        hooks.clearMemo = [this] { Memo2->clear(); };
        hooks.memoLine = [this](const QString &line) { Memo2->appendPlainText(line); };
        // Read at each call, so a later change of test mode reaches the builder.
        hooks.testMode = [this] { return m_ctx.console->testMode; };
        m_topology = std::make_unique<TopologyBuilder>(*m_ctx.registry, hooks);
        m_topology->raiseProgress = [this](int percent) {
            if (waitProgress)
                waitProgress(percent);
        };
    }

    if (DiagramView *view = diagramView()) {
        connect(view, &DiagramView::mouseEnterShape, this, &TFrmMain::MyCAD1MouseEnterShape);
        connect(view, &DiagramView::mouseLeaveShape, this, &TFrmMain::MyCAD1MouseLeaveShape);
        connect(view, &DiagramView::mouseDown, this, &TFrmMain::MyCAD1MouseDown);
        connect(view, &DiagramView::doubleClicked, this, &TFrmMain::MyCAD1DblClick);
    }
    // Mouse presses on a tree view arrive at its viewport, so the filter goes there. The tab bar's
    // filter sees the clicks on the page tabs.
    TreeView1->viewport()->installEventFilter(this);
    PageControl2->tabBar()->installEventFilter(this);

    // Absent buttons are skipped. Each found button loses its earlier clicked connections to this
    // window before it gets its one handler, matched by name.
    for (const char *name : {"ToolButton6", "ToolButton10", "btnShowHide", "btnHideWarn"}) {
        auto *b = findChild<QToolButton *>(QString::fromLatin1(name));
        if (!b)
            continue;
        disconnect(b, &QToolButton::clicked, this, nullptr);
        const QString n = QString::fromLatin1(name);
        if (n == QLatin1String("ToolButton6"))
            connect(b, &QToolButton::clicked, this, &TFrmMain::ToolButton6Click);
        else if (n == QLatin1String("ToolButton10"))
            connect(b, &QToolButton::clicked, this, &TFrmMain::ToolButton10Click);
        else if (n == QLatin1String("btnShowHide"))
            connect(b, &QToolButton::clicked, this, &TFrmMain::btnShowHideClick);
        else
            connect(b, &QToolButton::clicked, this, &TFrmMain::btnHideWarnClick);
    }
    rewire(QStringLiteral("GetItem1"), &TFrmMain::GetItem1Click);
    rewire(QStringLiteral("showMem21"), &TFrmMain::showMem21Click);
    rewire(QStringLiteral("ShowDevice1"), &TFrmMain::ShowDevice1Click);
    rewire(QStringLiteral("ClearMemo21"), &TFrmMain::ClearMemo21Click);
    rewire(QStringLiteral("N_TestLoadDevices"), &TFrmMain::N_TestLoadDevicesClick);
    rewire(QStringLiteral("N_TestExportDevices"), &TFrmMain::N_TestExportDevicesClick);

    // Both choosers return an empty string on cancel, and their callers treat that as "nothing
    // chosen". The Qt dialog is used instead of the native one.
    chooseTestDeviceFileToOpen = [this] {
        QFileDialog d(this, QString(), QString(), QStringLiteral("*.txt;;*.*"));
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.setAcceptMode(QFileDialog::AcceptOpen);
        d.setFileMode(QFileDialog::ExistingFile);
        return d.exec() == QDialog::Accepted ? d.selectedFiles().value(0) : QString();
    };
    chooseTestDeviceFileToSave = [this] {
        QFileDialog d(this, QString(), QString(), QStringLiteral("*.txt;;*.*"));
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.setAcceptMode(QFileDialog::AcceptSave);
        // A typed name without an extension gets ".txt".
        d.setDefaultSuffix(QStringLiteral("txt"));
        return d.exec() == QDialog::Accepted ? d.selectedFiles().value(0) : QString();
    };
}

// --- the build sequence -------------------------------------------------------

bool TFrmMain::BuildDiagramAfterSearch(bool quiet)
{
    // Cleared before anything else, so the pending state is idle on every way out, failure
    // included.
    m_ctx.console->pending = PendingOp::Idle;
    if (!m_topology) {
        // The window is re-enabled on each path, here, after a build and after an exception, so a
        // failed build never leaves it dead.
        setEnabled(true);
        return false;
    }
    bool ok = false;
    try {
        ok = m_topology->BuildDiagram(quiet);
        // The tree is expanded and pending events are processed before input is allowed back.
        TreeView1->expandAll();
        QCoreApplication::processEvents();
        setEnabled(true);
    } catch (const std::exception &e) {
        setEnabled(true);
        // An Error gives its own message. Any other std::exception's what() is read in the local
        // 8-bit encoding.
        const QString reason = dynamic_cast<const Error *>(&e) ? static_cast<const Error &>(e).message()
                                                               : QString::fromLocal8Bit(e.what());
        // With no message service the failure is only reported through the false result.
        if (MessageService *box = m_ctx.console->messages)
            box->plain(m_ctx.catalog->GetMsgText("N_OptErrReason") + reason);
        ok = false;
    }
    return ok;
}

// --- the diagram ----------------------------------------------------------------

void TFrmMain::repaintDiagram()
{
    // Both checks are needed: the stored view may be absent or may not be a DiagramView.
    if (m_ctx.diagramView)
        if (DiagramView *v = diagramView())
            v->viewport()->update();
}

void TFrmMain::MyCAD1MouseEnterShape(const QString &name)
{
    // Only group shapes fill status panels 1 and 3 (IP and dashed MAC). Any other shape leaves
    // them as they were, but the diagram is still repainted.
    const TMyShape *shape = m_ctx.diagram ? m_ctx.diagram->findShape(name) : nullptr;
    if (shape && shape->isGroup()) {
        setStatusPanelText(1, shape->userData().get(QStringLiteral("IP")));
        setStatusPanelText(3, macPairs(shape->name()));
    }
    repaintDiagram();
}

void TFrmMain::MyCAD1MouseLeaveShape(const QString &)
{
    // Both panels are cleared whichever shape was left, including one that never filled them.
    setStatusPanelText(1, QString());
    setStatusPanelText(3, QString());
}

QStandardItem *TFrmMain::deviceNodeFor(const QString &key) const
{
    // Searches only the direct children of the first top-level item. A node matches when its
    // second child, the MAC line, yields the key. Nodes with fewer than two children are skipped,
    // and the first match wins.
    if (!m_ctx.deviceTree || !m_ctx.deviceTree->item(0))
        return nullptr;
    QStandardItem *root = m_ctx.deviceTree->item(0);
    for (int row = 0; row < root->rowCount(); ++row) {
        QStandardItem *node = root->child(row);
        if (node->rowCount() > 1 && TopologyArranger::KeyFromMacLine(node->child(1)->text().trimmed()) == key)
            return node;
    }
    return nullptr;
}

void TFrmMain::popupDeviceMenu()
{
    // Opens at the mouse position without waiting for a choice.
    PopupMenu1->popup(QCursor::pos());
}

void TFrmMain::MyCAD1MouseDown(const QPointF &point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                               Qt::MouseButtons buttons)
{
    if (!m_ctx.diagram)
        return;
    TMyGroup *shape = m_ctx.diagram->hitTest(point);
    if (!shape)
        return; // empty space: the selected device stays
    // Only MAC-named shapes move the tree's current node. The tree takes focus only when it can
    // and is visible; the node is made current either way.
    if (shape->name().startsWith(QLatin1String("MAC"), Qt::CaseInsensitive)) {
        if (QStandardItem *node = deviceNodeFor(shape->name())) {
            if (TreeView1->focusPolicy() != Qt::NoFocus && TreeView1->isVisible())
                TreeView1->setFocus();
            TreeView1->setCurrentIndex(node->index());
            repaintDiagram();
        }
    }
    // Only these four modifiers count, so others such as the keypad flag don't break the exact
    // match below. This branch needs exactly Ctrl+Alt with only the middle button held.
    const Qt::KeyboardModifiers mods =
        modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    if (mods == (Qt::ControlModifier | Qt::AltModifier) && buttons == Qt::MiddleButton) {
        // A diagnostic of old: nothing sets these attributes any more.
        if (MessageService *box = m_ctx.console->messages)
            box->plain(QStringLiteral("Z: ") + QString::number(m_ctx.diagram->zoom()) +
                       QStringLiteral(" ,X: ") + shape->userData().get(QStringLiteral("X")) +
                       QStringLiteral(", Y: ") + shape->userData().get(QStringLiteral("Y")));
        return;
    }
    // The selection and the popup happen for any shape under a right click, not only MAC-named
    // ones. The raise is recorded for undo.
    if (button == Qt::RightButton) {
        m_ctx.console->selectedDevice = shape->name();
        m_ctx.diagram->bringToFront(shape, RecordUndo::Yes);
        popupDeviceMenu();
    }
}

void TFrmMain::MyCAD1DblClick()
{
    if (DiagramView *v = diagramView())
        v->rerouteSelected();
    repaintDiagram();
}

// --- the tree -----------------------------------------------------------------

bool TFrmMain::TreeView1MouseDown(const QPoint &pos, Qt::MouseButton button)
{
    // A press on empty tree space, with any button, clears both the selection and the current
    // index.
    const QModelIndex under = TreeView1->indexAt(pos);
    if (!under.isValid()) {
        TreeView1->selectionModel()->clearSelection();
        TreeView1->setCurrentIndex(QModelIndex());
    }
    // Only a right click returns true.
    if (button != Qt::RightButton)
        return false;
    // A right click selects the node under the mouse first.
    if (under.isValid())
        TreeView1->setCurrentIndex(under);
    const QModelIndex current = TreeView1->currentIndex();
    // A right click with no selected current node, or no tree model, still returns true but opens
    // no menu.
    if (!current.isValid() || !TreeView1->selectionModel()->isSelected(current) || !m_ctx.deviceTree)
        return true;
    QStandardItem *item = m_ctx.deviceTree->itemFromIndex(current);
    if (!item || !item->parent())
        return true; // the root opens nothing
    // A device node carries its MAC line as second child; an "IP:" or "MAC:"
    // line goes through its device node.
    QStandardItem *device = item->rowCount() > 1 ? item : item->parent();
    if (!device->parent() || device->rowCount() < 2)
        return true;
    const QString key = TopologyArranger::KeyFromMacLine(device->child(1)->text().trimmed());
    m_ctx.console->selectedDevice = key;
    popupDeviceMenu();
    return true;
}

// --- zoom, panels, pages ----------------------------------------------------------

void TFrmMain::ToolButton6Click()
{
    if (!m_ctx.diagram)
        return;
    // Below 1 the step is 0.1, from 1 on it is 1: 0.9 becomes 1.0 and 1 becomes 2. At the maximum
    // nothing is added, and the clamp keeps a last whole step from passing it.
    double z = m_ctx.diagram->zoom();
    if (z < 1)
        z += 0.1;
    else if (z < DiagramDocument::kMaxZoom)
        z += 1;
    m_ctx.diagram->setZoom(std::min(snapZoom(z), DiagramDocument::kMaxZoom));
}

void TFrmMain::ToolButton10Click()
{
    if (!m_ctx.diagram)
        return;
    // Above 1 the step is 1, from 1 down it is 0.1: 2 becomes 1, 1 becomes 0.9, and 1.5 drops
    // straight to 0.5. The clamp stops at the minimum.
    double z = m_ctx.diagram->zoom();
    if (z > 1)
        z -= 1;
    else if (z > DiagramDocument::kMinZoom)
        z -= 0.1;
    m_ctx.diagram->setZoom(std::max(snapZoom(z), DiagramDocument::kMinZoom));
}

void TFrmMain::togglePanels(QToolButton *button, const QList<QWidget *> &panels, const char *showHint,
                            const char *hideHint, QStyle::StandardPixmap showIcon,
                            QStyle::StandardPixmap hideIcon)
{
    // The button remembers the state ("show" while the panels are hidden);
    // its label tells the operator what a click will do.
    const bool visible = !button->property("caption").toString().contains(QLatin1String("show"));
    for (QWidget *w : panels)
        w->setVisible(!visible);
    // After hiding, the caption becomes "show" and the "show" hint and icon are set. After
    // showing, the reverse.
    button->setProperty("caption", visible ? QStringLiteral("show") : QStringLiteral("hide"));
    const QString hint = m_ctx.catalog->GetMsgText(visible ? showHint : hideHint);
    button->setText(hint);
    button->setToolTip(hint);
    button->setIcon(style()->standardIcon(visible ? showIcon : hideIcon));
    // Pending layout requests are delivered first, so the diagram is fitted to the panels' new
    // sizes rather than the old ones.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    FitDiagram();
}

void TFrmMain::btnShowHideClick()
{
    if (auto *b = findChild<QToolButton *>(QStringLiteral("btnShowHide")))
        togglePanels(b, {PTree}, "N_ViewLeftList", "N_HideLeftList", QStyle::SP_ArrowRight,
                     QStyle::SP_ArrowLeft);
}

void TFrmMain::btnHideWarnClick()
{
    if (auto *b = findChild<QToolButton *>(QStringLiteral("btnHideWarn")))
        togglePanels(b, {PageControl1}, "N_ViewAlarmList", "N_HideAlarmList", QStyle::SP_ArrowUp,
                     QStyle::SP_ArrowDown);
}

void TFrmMain::FitDiagram()
{
    if (DiagramView *v = diagramView())
        v->FitDiagram();
}

void TFrmMain::PageControl2MouseDown(const QPoint &pos, Qt::MouseButton button, bool doubleClick)
{
    // Only a left double click closes a page. Index 0, the first page, and -1, no tab under the
    // mouse, are never closed.
    if (button != Qt::LeftButton || !doubleClick)
        return;
    const int index = PageControl2->tabBar()->tabAt(pos);
    if (index <= 0)
        return;
    QWidget *page = PageControl2->widget(index);
    // The page's browser (kept in its "Tag") goes first, then the page.
    if (auto *browser = page->property("Tag").value<QObject *>())
        delete browser;
    PageControl2->removeTab(index);
    page->deleteLater();
}

// --- the hidden test menu -----------------------------------------------------------

void TFrmMain::GetItem1Click()
{
    // Re-runs the arrangement of the current tree into the diagram, but only when a topology
    // builder exists.
    if (m_topology)
        m_topology->arranger().ArrangeTopology(*m_ctx.deviceTree, m_ctx.diagram);
}

void TFrmMain::showMem21Click()
{
    if (MessageService *box = m_ctx.console->messages)
        box->plain(Memo2->toPlainText());
}

void TFrmMain::ClearMemo21Click()
{
    Memo2->clear();
}

void TFrmMain::ShowDevice1Click()
{
    if (!m_ctx.diagram)
        return;
    // Lists only group shapes. For each ring slot from 1 up to RingNum, capped at kMaxRingSlots,
    // it writes the slot's two ports, each as port/his-port and device.
    for (int i = 0; i < m_ctx.diagram->shapeCount(); ++i) {
        const TMyShape *s = m_ctx.diagram->shapeAt(i);
        if (!s->isGroup())
            continue;
        const TUserData &d = s->userData();
        const QString ringNum = d.get(QStringLiteral("RingNum"));
        Memo2->appendPlainText(QStringLiteral("MAC: ") + s->name() + QStringLiteral(" IP: ") +
                               d.get(QStringLiteral("IP")) + QStringLiteral(" RingNum: ") + ringNum);
        // 0 is the fallback argument to attributeInt, and kMaxRingSlots caps the count.
        const int n = std::min(attributeInt(ringNum, 0), kMaxRingSlots);
        for (int k = 1; k <= n; ++k) {
            QString line =
                QStringLiteral("  Rid%1: %2 RTp%1: %3").arg(k).arg(d.get(ridKey(k)), d.get(rtpKey(k)));
            for (int which = 0; which < 2; ++which) {
                const QChar letter = slotPortLetter(k, which);
                const PortKeys keys = portKeys(letter);
                line += QStringLiteral(" %1: %2/%3 %4")
                            .arg(letter)
                            .arg(d.get(keys.port), d.get(keys.hisPort), d.get(keys.device));
            }
            Memo2->appendPlainText(line);
        }
    }
}

void TFrmMain::N_TestLoadDevicesClick()
{
    if (!m_ctx.registry || !chooseTestDeviceFileToOpen)
        return;
    const QString file = chooseTestDeviceFileToOpen();
    if (file.isEmpty())
        return;
    // On a read failure the registry is left as it was and the reason is shown.
    const TestDeviceFile::Loaded loaded = TestDeviceFile::read(file);
    if (!loaded.ok) {
        if (MessageService *box = m_ctx.console->messages)
            box->plain(m_ctx.catalog->GetMsgText("N_OptErrReason") + loaded.error);
        return;
    }
    // The registry is replaced whole, never merged. The build then runs through the wait dialog
    // when one is set, or else directly and not quiet.
    m_ctx.registry->ClearDevices();
    for (const AnnouncementRecord &r : loaded.devices)
        m_ctx.registry->AddDevice(r);
    if (showWaitDialog)
        showWaitDialog();
    else
        BuildDiagramAfterSearch(false);
}

void TFrmMain::N_TestExportDevicesClick()
{
    if (!m_ctx.registry || !chooseTestDeviceFileToSave)
        return;
    const QString file = chooseTestDeviceFileToSave();
    if (file.isEmpty())
        return;
    QString error;
    // Only a failed write shows anything. Success is silent.
    if (!TestDeviceFile::write(*m_ctx.registry, file, &error))
        if (MessageService *box = m_ctx.console->messages)
            box->plain(m_ctx.catalog->GetMsgText("N_OptErrReason") + error);
}

} // namespace rw
