#pragma once

#include <QString>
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

} // namespace rw
