/*
 * Builds and runs the dialog where the operator assembles the manual address list. On the left is
 * a checkable list of the addresses found by the last search; on the right are an entry field and
 * the list being built. Addresses reach the right-hand list in two ways: typed into EdtIP and
 * added by the button or Enter, or moved from checked left-hand items by the ">" button. Both ways
 * go through addAddress, which asks CheckManualAddress to accept or refuse the text against the
 * current list. A popup menu on the right list deletes rows, exports the list to an .IP file or
 * replaces it from one. Only BitBtn4Click passes the list to the Context callback and to
 * ipListFile.
 */
#include "config/gui/UAddDevice.h"

#include "common/errors.h"
#include "common/services.h"
#include "config/manual_list.h"
#include "i18n/gui/form_translators.h"
#include "i18n/message_catalog.h"

#include <QAction>
#include <QSaveFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace rw {

// The base receives context.language before m_ctx takes the moved context; base classes are
// initialized before members, so the pointer is read while context is still whole.
TFrmAddIP::TFrmAddIP(Context context, const QStringList &manualList, QWidget *parent)
    : TfrmBase(context.language, parent), m_ctx(std::move(context))
{
    setObjectName(QStringLiteral("FrmAddIP"));
    setWindowTitle(QStringLiteral("手动添加设备"));
    setSizeGripEnabled(true);
    MulFrmLang1->setIncludeListViewHead(true); // the list's column title

    GroupBox1 = new QGroupBox(QStringLiteral("搜索到的设备"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    CheckListBox1 = new QListWidget(GroupBox1);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    CheckListBox1->setProperty("Tag", 999); // addresses, not texts
    CheckListBox1->setFlow(QListView::TopToBottom);
    CheckListBox1->setWrapping(true); // two columns when the list is long
    CheckListBox1->setResizeMode(QListView::Adjust);
    BitBtn5 = new QPushButton(QStringLiteral("全选"), GroupBox1);
    BitBtn5->setObjectName(QStringLiteral("BitBtn5"));
    BitBtn6 = new QPushButton(QStringLiteral("全不选"), GroupBox1);
    BitBtn6->setObjectName(QStringLiteral("BitBtn6"));
    auto *left = new QVBoxLayout(GroupBox1);
    left->addWidget(CheckListBox1);
    auto *leftButtons = new QHBoxLayout;
    leftButtons->addWidget(BitBtn5);
    leftButtons->addWidget(BitBtn6);
    left->addLayout(leftButtons);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral(">"));

    Label1 = new QLabel(QStringLiteral("设备IP地址："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    EdtIP = new QLineEdit(this);
    EdtIP->setObjectName(QStringLiteral("EdtIP"));
    EdtIP->setMaxLength(15);
    // Routes EdtIP's key presses through eventFilter, so Enter adds the address and keys that type
    // anything other than digits or "." are dropped.
    EdtIP->installEventFilter(this);
    BitBtn1 = new QPushButton(QStringLiteral("添加到列表"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));

    GroupBox2 = new QGroupBox(QStringLiteral("指定设备"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    ListView1 = new QTreeWidget(GroupBox2);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setColumnCount(1);
    ListView1->setHeaderLabels({QStringLiteral("设备IP地址")});
    ListView1->setRootIsDecorated(false);
    // Extended selection lets N1Click delete several rows with one confirmation.
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows are never edited in place; they change only by adding, deleting or importing.
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Needed so customContextMenuRequested fires; it is connected below to pop up PopupMenu1.
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    BitBtn4 = new QPushButton(QStringLiteral("确定"), GroupBox2);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    BitBtn7 = new QPushButton(QStringLiteral("取消"), GroupBox2);
    BitBtn7->setObjectName(QStringLiteral("BitBtn7"));
    auto *right = new QVBoxLayout(GroupBox2);
    right->addWidget(ListView1);
    auto *rightButtons = new QHBoxLayout;
    rightButtons->addStretch();
    rightButtons->addWidget(BitBtn4);
    rightButtons->addWidget(BitBtn7);
    right->addLayout(rightButtons);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("删除"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = PopupMenu1->addAction(QStringLiteral("导出列表到文件"));
    N2->setObjectName(QStringLiteral("N2"));
    N3 = PopupMenu1->addAction(QStringLiteral("导入文件到列表"));
    N3->setObjectName(QStringLiteral("N3"));

    auto *middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(SpeedButton1);
    middle->addStretch();
    auto *entry = new QHBoxLayout;
    entry->addWidget(Label1);
    entry->addWidget(EdtIP);
    entry->addWidget(BitBtn1);
    auto *rightColumn = new QVBoxLayout;
    rightColumn->addLayout(entry);
    rightColumn->addWidget(GroupBox2);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(GroupBox1, 1);
    layout->addLayout(middle);
    layout->addLayout(rightColumn, 1);
    resize(640, 380);

    connect(BitBtn1, &QPushButton::clicked, this, &TFrmAddIP::BitBtn1Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TFrmAddIP::SpeedButton1Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TFrmAddIP::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TFrmAddIP::BitBtn6Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TFrmAddIP::BitBtn4Click);
    // Cancel only rejects; neither setManualList nor ipListFile is touched.
    connect(BitBtn7, &QPushButton::clicked, this, &QDialog::reject);
    connect(N1, &QAction::triggered, this, &TFrmAddIP::N1Click);
    connect(N2, &QAction::triggered, this, &TFrmAddIP::N2Click);
    connect(N3, &QAction::triggered, this, &TFrmAddIP::N3Click);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(p)); });

    // File dialogs are supplied only when the context brought none; either way an empty result
    // means cancelled, which N2Click and N3Click check.
    if (!m_ctx.saveFileName)
        m_ctx.saveFileName = [this] {
            return QFileDialog::getSaveFileName(this, QString(), QString(), QStringLiteral("IP File (*.IP)"));
        };
    if (!m_ctx.openFileName)
        m_ctx.openFileName = [this] {
            return QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("IP File (*.IP)"));
        };

    // The starting list is shown as given, without passing CheckManualAddress.
    for (const QString &a : manualList)
        ListView1->addTopLevelItem(new QTreeWidgetItem(QStringList{a}));
}

QString TFrmAddIP::msg(const char *id) const
{
    // Without a catalog the id itself is shown, e.g. msg("N_IPRepeat") gives the text
    // "N_IPRepeat".
    return m_ctx.catalog ? m_ctx.catalog->GetMsgText(id) : QString::fromLatin1(id);
}

QStringList TFrmAddIP::listItems() const
{
    // Column-0 texts in display order; the duplicate check, the export and the final save all read
    // the list through here.
    QStringList out;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        out << ListView1->topLevelItem(i)->text(0);
    return out;
}

void TFrmAddIP::showEvent(QShowEvent *e)
{
    TfrmBase::showEvent(e);
    // The popup menu is translated again at every showing, after the base class has done its part.
    if (language())
        TranslatePopupMenu(PopupMenu1, true, *language());
    // Refilled at each showing, so the left list follows the latest search and no check mark
    // carries over from an earlier showing.
    CheckListBox1->clear();
    const QStringList found = m_ctx.foundAddresses ? m_ctx.foundAddresses() : QStringList();
    for (const QString &ip : found) {
        auto *item = new QListWidgetItem(ip.left(15).trimmed(), CheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    EdtIP->setFocus();
}

bool TFrmAddIP::eventFilter(QObject *watched, QEvent *e)
{
    // Only key presses on EdtIP are filtered; every other event goes on to QDialog.
    if (watched == EdtIP && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        const int key = k->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Returning true consumes Enter, so it adds the address and goes no further to the
            // line edit or the dialog.
            BitBtn1Click();
            return true;
        }
        const QString t = k->text();
        // The check on unicode() below 128 keeps only ASCII digits; a full-width "１" passes
        // isDigit but is refused here.
        const bool passes = key == Qt::Key_Backspace || t == QLatin1String(".") ||
                            (t.size() == 1 && t.at(0).isDigit() && t.at(0).unicode() < 128);
        // Editing and moving keys carry no text; everything that types
        // something else is dropped.
        if (!passes && !t.isEmpty() && t.at(0).isPrint())
            return true;
    }
    return QDialog::eventFilter(watched, e);
}

bool TFrmAddIP::addAddress(const QString &text)
{
    // An empty refusal means accepted; otherwise the refusal is a message id and is looked up
    // directly in the catalog.
    const QString refusal = CheckManualAddress(text, listItems());
    if (refusal.isEmpty()) {
        ListView1->addTopLevelItem(new QTreeWidgetItem(QStringList{text}));
        return true;
    }
    // A duplicate gets its own wording, with the re-enter prompt appended, and always returns
    // focus to EdtIP.
    if (refusal == QLatin1String("N_IPRepeat")) {
        m_ctx.messages->plain(msg("N_IPRepeat") + msg("N_PlsReEnter"));
        EdtIP->setFocus();
        return false;
    }
    m_ctx.messages->information(msg(refusal.toLatin1().constData()));
    // Focus returns to EdtIP for an invalid address only when the text contains a dot; other
    // refusals leave focus where it is.
    if (refusal == QLatin1String("N_InvalidIPaddrReEnt") && text.contains(QLatin1Char('.')))
        EdtIP->setFocus();
    return false;
}

void TFrmAddIP::BitBtn1Click()
{
    // EdtIP keeps its text after a successful add.
    addAddress(EdtIP->text().trimmed());
}

void TFrmAddIP::SpeedButton1Click()
{
    // Checked items are taken in list order; the first refusal ends the loop, so only one message
    // is shown. Items added before the refusal stay added, and every item keeps its check mark.
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        const QListWidgetItem *item = CheckListBox1->item(i);
        if (item->checkState() == Qt::Checked && !addAddress(item->text()))
            return;
    }
}

void TFrmAddIP::BitBtn5Click()
{
    for (int i = 0; i < CheckListBox1->count(); ++i)
        CheckListBox1->item(i)->setCheckState(Qt::Checked);
}

void TFrmAddIP::BitBtn6Click()
{
    for (int i = 0; i < CheckListBox1->count(); ++i)
        CheckListBox1->item(i)->setCheckState(Qt::Unchecked);
}

void TFrmAddIP::N1Click()
{
    const QList<QTreeWidgetItem *> selected = ListView1->selectedItems();
    // With nothing selected no confirmation is asked; deleting a QTreeWidgetItem also removes it
    // from its tree.
    if (selected.isEmpty() || !m_ctx.messages->standardConfirmation(msg("N_RealDelDevice")))
        return;
    qDeleteAll(selected);
}

void TFrmAddIP::N2Click()
{
    const QStringList items = listItems();
    // An empty list gets a message and no file dialog.
    if (items.isEmpty()) {
        m_ctx.messages->information(msg("N_NoItemToSave"));
        return;
    }
    const QString chosen = m_ctx.saveFileName();
    if (chosen.isEmpty())
        return;
    // Through a temporary file: a full disk leaves no cut list behind, and
    // the failure reaches the application's handler like any other.
    const QByteArray contents = IpFileContents(items);
    // The chosen name passes through IpFileName before opening. If the write is short, commit is
    // never reached, and QSaveFile discards the temporary file when it goes out of scope.
    QSaveFile f(IpFileName(chosen));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw Error(QStringLiteral("Cannot create file \"%1\". %2").arg(f.fileName(), f.errorString()));
    if (f.write(contents) != contents.size() || !f.commit())
        throw Error(QStringLiteral("Cannot write file \"%1\". %2").arg(f.fileName(), f.errorString()));
}

void TFrmAddIP::N3Click()
{
    const QString path = m_ctx.openFileName();
    if (path.isEmpty())
        return;
    // The file is read before the list is cleared. Its lines replace the list without
    // CheckManualAddress, so duplicates are kept as read.
    const QStringList lines = ReadIpFile(path);
    ListView1->clear();
    for (const QString &l : lines)
        ListView1->addTopLevelItem(new QTreeWidgetItem(QStringList{l}));
}

void TFrmAddIP::BitBtn4Click()
{
    QStringList list;
    // Rows are trimmed before they are handed on and saved.
    for (const QString &a : listItems())
        list << a.trimmed();
    // setManualList is optional in the context; the file is written either way.
    if (m_ctx.setManualList)
        m_ctx.setManualList(list);
    SaveManualList(m_ctx.ipListFile, list);
    // The count replaces "%d", e.g. three rows give "3". The dialog stays open afterwards.
    m_ctx.messages->plain(msg("N_SetSuccMualAdd").replace(QStringLiteral("%d"), QString::number(list.size())));
}

} // namespace rw
