/*
 * Qt file-dialog versions of the two chooser interfaces; each returns nullopt when the dialog
 * gives back an empty string, which is how a cancel comes back.
 */
#include "app/folder_chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <algorithm>

namespace rw {

std::optional<QString> FileDialogFolderChooser::ChooseFolder(QWidget *parent, const QString &title,
                                                             const QString &startFolder)
{
    const QFileInfo start(startFolder);
    QFileDialog::Options options = QFileDialog::ShowDirsOnly;
    if (!m_native)
        options |= QFileDialog::DontUseNativeDialog;
    const QString chosen = QFileDialog::getExistingDirectory(
        parent, title, start.isDir() ? start.absoluteFilePath() : QString(), options);
    if (chosen.isEmpty())
        return std::nullopt;
    // Separators are converted to the platform's own, such as backslashes on Windows.
    return QDir::toNativeSeparators(chosen);
}

std::optional<SaveFileChoice> FileDialogSaveFileChooser::ChooseSaveFile(QWidget *parent, const QString &title,
                                                                        const QStringList &filters)
{
    // The overwrite question is the caller's (in the console's language).
    QString selected;
    const QString chosen =
        QFileDialog::getSaveFileName(parent, title, QString(), filters.join(QStringLiteral(";;")), &selected,
                                     QFileDialog::DontConfirmOverwrite);
    if (chosen.isEmpty())
        return std::nullopt;
    // indexOf gives -1 when the selected filter text matches no entry of the list, and std::max
    // turns that into 0, the first filter.
    return SaveFileChoice{chosen, std::max(0, int(filters.indexOf(selected)))};
}

} // namespace rw
