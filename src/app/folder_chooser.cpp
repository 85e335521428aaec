#include "app/folder_chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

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
    return QDir::toNativeSeparators(chosen);
}

} // namespace rw
