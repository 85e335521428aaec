/*
 * Wires four tool bar commands to handlers that save or delete the session's arrangement, import a
 * TWK drawing, and export the diagram in a format chosen by the file's extension. The file dialogs
 * live in replaceable std::function members filled in by the constructor; every handler treats an
 * empty name from them as a cancel. Errors from the arrangement store, the loader and the writers
 * reach the operator through fail, which puts N_OptErrReason in front of the reason. All texts
 * come from the session's catalog and go out through the console's message service.
 */
#include "topology/gui/arrangement_controller.h"

#include "app/command_table.h"
#include "common/errors.h"
#include "console/core_session.h"
#include "console/drawings.h"
#include "protocol/codec.h"
#include "topology/files/diagram_picture.h"
#include "topology/files/drawing_file.h"
#include "topology/files/dxf_export.h"
#include "topology/gui/diagram_window.h"

#include <QDir>
#include <QFileDialog>
#include <QTabWidget>

namespace rw {

ArrangementController::ArrangementController(CoreSession &session, DiagramWindow &window,
                                             CommandTable &commands, QObject *parent)
    : QObject(parent), m_session(session), m_window(window)
{
    // Each command captures this, so the controller has to stay alive as long as the command table
    // can run these entries.
    commands.add(QStringLiteral("ToolButton1"), [this] { ToolButton1Click(); });
    commands.add(QStringLiteral("ToolButton2"), [this] { ToolButton2Click(); });
    commands.add(QStringLiteral("ToolButton8"), [this] { ToolButton8Click(); });
    commands.add(QStringLiteral("ToolButton12"), [this] { ToolButton12Click(); });

    // The widget pointer is captured by value, and each dialog opens modally over it.
    QWidget *parentWidget = m_window.diagramWindowWidget();
    chooseDrawingToOpen = [parentWidget] {
        QFileDialog dialog(parentWidget);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(QStringLiteral("TWK Files (*.TWK *.twk)"));
        dialog.setDefaultSuffix(QStringLiteral("TWK"));
        // An accepted dialog with no selected file also yields an empty string, which callers read
        // as cancelled.
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().first()
                   : QString();
    };
    // Captures this only to fetch the title from the catalog; the dialog starts in the home
    // directory.
    chooseExportFile = [this, parentWidget] {
        QFileDialog dialog(parentWidget, m_session.catalog.GetMsgText("N_ExportTopology"), QDir::homePath());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(exportFilters());
        // A name typed without an extension gets ".TWK" added, so ToolButton12Click takes its TWK
        // branch for it.
        dialog.setDefaultSuffix(QStringLiteral("TWK"));
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().first()
                   : QString();
    };
}

QStringList ArrangementController::exportFilters()
{
    // Only the file's extension decides the export format, not the filter; "All files" lets any
    // name through, and ToolButton12Click then refuses unknown extensions with
    // N_NotSupportFileFmt.
    return {QStringLiteral("TWK Files (*.TWK)"),
            QStringLiteral("BMP files (*.BMP)"),
            QStringLiteral("AutoCAD R12 DXF files (*.DXF)"),
            QStringLiteral("JPG files (*.JPG)"),
            QStringLiteral("PNG files (*.PNG)"),
            QStringLiteral("SVG files (*.SVG)"),
            QStringLiteral("All files (*.*)")};
}

void ArrangementController::showDiagramPage()
{
    // Page 0 is the diagram page; without a tab widget nothing changes.
    if (QTabWidget *pages = m_window.workPages())
        pages->setCurrentIndex(0);
}

void ArrangementController::fail(const QString &reason)
{
    m_session.console.messages->plain(m_session.catalog.GetMsgText("N_OptErrReason") + reason);
}

void ArrangementController::ToolButton1Click()
{
    MessageService &box = *m_session.console.messages;
    const MessageCatalog &cat = m_session.catalog;
    // No device keys means nothing has been found yet, so there is nothing to save.
    if (m_session.registry.deviceKeys().isEmpty()) {
        box.information(cat.GetMsgText("N_SearchFirst"));
        return;
    }
    // The diagram page is brought forward before the operator is asked to confirm.
    showDiagramPage();
    if (!box.standardConfirmation(cat.GetMsgText("N_YNSaveTopology")))
        return;
    // The old file stays until the new one replaces it whole.
    if (m_session.arrangements.exists() && !box.standardConfirmation(cat.GetMsgText("N_FExistsOverflow")))
        return;
    // Only rw::Error is caught here; any other exception leaves this handler.
    try {
        m_session.arrangements.SaveArrangement();
    } catch (const Error &e) {
        fail(e.message());
        return;
    }
    // Reached only when SaveArrangement returned without throwing.
    box.plain(cat.GetMsgText("N_OptSuccess"));
}

void ArrangementController::ToolButton2Click()
{
    MessageService &box = *m_session.console.messages;
    const MessageCatalog &cat = m_session.catalog;
    if (!m_session.arrangements.exists()) {
        box.information(cat.GetMsgText("N_FileNotExists"));
        return;
    }
    showDiagramPage();
    // Success is shown only when the operator confirms and DeleteArrangement returns true; a false
    // return shows nothing.
    if (box.standardConfirmation(cat.GetMsgText("N_ConfirmDelTopology")) &&
        m_session.arrangements.DeleteArrangement())
        box.plain(cat.GetMsgText("N_OptSuccess"));
}

void ArrangementController::ToolButton8Click()
{
    // A chooser that is not set behaves as a cancel.
    const QString file = chooseDrawingToOpen ? chooseDrawingToOpen() : QString();
    if (file.isEmpty())
        return;
    // The extension is upper-cased before the compare, so "net.twk" passes while "net.twkx" is
    // refused.
    if (QStringLiteral(".") + TextAfterLastDot(file).toUpper() != QLatin1String(".TWK")) {
        m_session.console.messages->plain(m_session.catalog.GetMsgText("N_NotSupportFileFmt"));
        return;
    }
    QString error;
    // On failure LoadDrawing's error text is passed to fail.
    const bool loaded = LoadDrawing(file, m_session.registry, m_session.diagram, &error);
    if (!loaded)
        fail(error);
}

void ArrangementController::ToolButton12Click()
{
    const QString file = chooseExportFile ? chooseExportFile() : QString();
    if (file.isEmpty())
        return;
    MessageService &box = *m_session.console.messages;
    const MessageCatalog &cat = m_session.catalog;
    const DiagramDocument &diagram = m_session.diagram;
    // Upper-cased once so each branch below compares against capitals only.
    const QString ext = TextAfterLastDot(file).toUpper();
    const double zoom = diagram.zoom();
    QString error;
    bool ok = true;
    if (ext == QLatin1String("TWK")) {
        ok = SaveDrawing(m_session.registry, diagram, file, &error);
    } else if (ext == QLatin1String("BMP") || ext == QLatin1String("JPG")) {
        // BMP and JPG are refused above zoom 1: at zoom 2 a name like "a.bmp" gets
        // N_PicZmOutNoSupp with "%s" replaced by "BMP", and no file is written.
        if (zoom > 1) {
            box.plain(cat.GetMsgText("N_PicZmOutNoSupp").replace(QLatin1String("%s"), ext));
            return;
        }
        // JPG is written with quality 80; BMP gets -1.
        ok = WriteDiagramPicture(diagram, file, ext, zoom, ext == QLatin1String("JPG") ? 80 : -1, &error);
    } else if (ext == QLatin1String("PNG") || ext == QLatin1String("SVG")) {
        // PNG and SVG are written at any zoom, with -1 as the quality.
        ok = WriteDiagramPicture(diagram, file, ext, zoom, -1, &error);
    } else if (ext == QLatin1String("DXF")) {
        // The DXF writer takes no zoom.
        ok = WriteDiagramDxf(diagram, file, &error);
    } else {
        box.plain(cat.GetMsgText("N_NotSupportFileFmt"));
        return;
    }
    // ok stays true only for the branches that wrote successfully; the refusal branches return
    // earlier.
    if (!ok)
        fail(error);
}

} // namespace rw
