#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace rw {

// Asks the operator for a folder (file-system folders only). Dialogs take
// the interface so that tests can answer instead of the operator.
class FolderChooser
{
public:
    virtual ~FolderChooser() = default;
    // The chosen folder, or nullopt when the operator cancelled. The dialog
    // starts at startFolder when that folder exists.
    virtual std::optional<QString> ChooseFolder(QWidget *parent, const QString &title,
                                                const QString &startFolder) = 0;
};

// The platform's folder dialog (Qt's own when useNativeDialog is false).
class FileDialogFolderChooser : public FolderChooser
{
public:
    explicit FileDialogFolderChooser(bool useNativeDialog = true) : m_native(useNativeDialog) {}
    std::optional<QString> ChooseFolder(QWidget *parent, const QString &title,
                                        const QString &startFolder) override;

private:
    bool m_native;
};

// The name of a file to write as the operator typed it (no extension
// added), and the index of the filter chosen with it.
struct SaveFileChoice
{
    QString name;
    int filter = 0;
};

// Asks the operator for the name of a file to write; tests answer instead.
class SaveFileChooser
{
public:
    virtual ~SaveFileChooser() = default;
    // filters in Qt's form ("Excel File(*.xls)"); the first is preselected.
    // nullopt when cancelled.
    virtual std::optional<SaveFileChoice> ChooseSaveFile(QWidget *parent, const QString &title,
                                                         const QStringList &filters) = 0;
};

class FileDialogSaveFileChooser : public SaveFileChooser
{
public:
    std::optional<SaveFileChoice> ChooseSaveFile(QWidget *parent, const QString &title,
                                                 const QStringList &filters) override;
};

} // namespace rw
