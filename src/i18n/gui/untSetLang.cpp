/*
 * Builds the language dialog in code and fills its list from the data module's Languages() pairs;
 * each row shows the name and stores the id under kLangIdRole. AfterShow loads the rows and
 * selects one. OK, or a double-click, stores the chosen id in the language, calls GetLangFile,
 * saves the id in the settings and accepts. m_open records a successful load, and OK does nothing
 * without it.
 */
#include "i18n/gui/untSetLang.h"

#include "i18n/language.h"
#include "storage/settings.h"
#include "storage/untDM.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace rw {

namespace {
// Role under which each row keeps its language id, read back by selectedLangId and selectLangId.
const int kLangIdRole = Qt::UserRole + 1;
}

TfrmSetLang::TfrmSetLang(Language *language, Settings &settings, QWidget *parent)
    : TfrmBase(language, parent), m_settings(settings), m_rows(new QStandardItemModel(this))
{
    // The form translator keys on these object names, so renaming one changes which language-file
    // entries apply.
    setObjectName(QStringLiteral("frmSetLang"));
    setWindowTitle(QStringLiteral("语言设置"));
    setModal(true);
    resize(280, 260);

    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("请选择语言"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(Label1);

    DBLookupListBox1 = new QListView(this);
    DBLookupListBox1->setObjectName(QStringLiteral("DBLookupListBox1"));
    DBLookupListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBLookupListBox1->setModel(m_rows);
    layout->addWidget(DBLookupListBox1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("确  定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("取  消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TfrmSetLang::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSetLang::btnCancelClick);
    connect(DBLookupListBox1, &QListView::doubleClicked, this, &TfrmSetLang::btnOKClick);
}

void TfrmSetLang::openLanguages()
{
    // Cleared first, so a reload without a data module leaves the list empty and OK inert.
    m_open = false;
    m_rows->clear();
    TfrmDM *dm = language() ? language()->dataModule() : nullptr;
    if (!dm)
        return;
    for (const auto &[id, name] : dm->Languages()) {
        auto *item = new QStandardItem(name);
        item->setData(id, kLangIdRole);
        m_rows->appendRow(item);
    }
    m_open = true;
}

void TfrmSetLang::AfterShow()
{
    openLanguages();
    // Like a data set, the list always stands on a row: the current
    // language's when it is installed, else the first.
    if (!language() || !selectLangId(language()->id()))
        if (m_rows->rowCount() > 0)
            DBLookupListBox1->setCurrentIndex(m_rows->index(0, 0));
}

int TfrmSetLang::selectedLangId() const
{
    QModelIndex i = DBLookupListBox1->currentIndex();
    // With no current row the first row is assumed, matching the row AfterShow selects.
    if (!i.isValid() && m_rows->rowCount() > 0)
        i = m_rows->index(0, 0);
    return i.isValid() ? i.data(kLangIdRole).toInt() : -1;
}

bool TfrmSetLang::selectLangId(int langId)
{
    for (int r = 0; r < m_rows->rowCount(); ++r)
        if (m_rows->item(r)->data(kLangIdRole).toInt() == langId) {
            DBLookupListBox1->setCurrentIndex(m_rows->index(r, 0));
            return true;
        }
    return false;
}

void TfrmSetLang::btnOKClick()
{
    if (!m_open || m_rows->rowCount() == 0 || !language())
        return;
    const auto id = static_cast<quint16>(selectedLangId());
    // The id is set before GetLangFile and saved before accept(), so by the time the caller sees
    // Accepted, the language, its files and the settings all use the new id.
    language()->setId(id);
    if (TfrmDM *dm = language()->dataModule())
        dm->GetLangFile(id);
    m_settings.SaveLangID(id);
    accept();
}

void TfrmSetLang::btnCancelClick()
{
    reject();
}

} // namespace rw
