#pragma once

#include "app/untBase.h"

class QLabel;
class QListView;
class QPushButton;
class QStandardItemModel;

namespace rw {

class Settings;

// The language dialog ("语言设置"): lists the installed languages of the
// table LangFileInfo by LangName and, on "确  定", makes the chosen one the
// current language (id, GetLangFile, SaveLangID) and closes with Accepted.
// The caller then applies the language to the main window. Created per use.
class TfrmSetLang : public TfrmBase
{
    Q_OBJECT
public:
    // The language must have a data module (the list comes from its database).
    TfrmSetLang(Language *language, Settings &settings, QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QListView *DBLookupListBox1 = nullptr; // LangName, keyed by LangID
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    // The LangID of the selected row; -1 when the list is empty.
    int selectedLangId() const;
    // Selects the row of a LangID; false when there is none.
    bool selectLangId(int langId);

    void btnOKClick();
    void btnCancelClick();

protected:
    // Runs the language statement and selects the current language.
    void AfterShow() override;

private:
    void openLanguages();

    Settings &m_settings;
    QStandardItemModel *m_rows;
    bool m_open = false;
};

} // namespace rw
