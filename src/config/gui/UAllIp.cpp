/*
 * Batch dialog that gives many devices new IP addresses at once, optionally with a new subnet mask
 * and gateway. It places its own controls in the top and bottom areas of BatchRunDialog and uses
 * the inherited grid, gauge, timing spinners and run(). Every handler edits the BatchRow values in
 * run().rows(), then redraws them with fillGrid or refreshRow. btnSetRange and "从此开始分配" hand out
 * addresses. Button1Click checks the rows with CheckBatchAddresses, then calls startRun. A context
 * menu and Ctrl keys work on the grid's current row. While gridFrozen holds, sorting and
 * Ctrl+Delete, Ctrl+X and Ctrl+V change nothing.
 */
#include "config/gui/UAllIp.h"

#include "common/console.h"
#include "config/address_rules.h"
#include "config/gui/ip_edit.h"
#include "i18n/gui/form_translators.h"
#include "i18n/message_catalog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <algorithm>

namespace rw {

namespace {

// Joined line by line into mmHelp's text when the dialog is constructed.
const char *const kHelpLines[] = {
    "批量设置IP操作说明：",
    "1.设置一个开始的IP地址，然后点“设定”,程序会从你设定的IP地址开始，依次往后排。",
    "2.设定好超时时间，表示修改单个IP地址的超时时间，一般4秒。",
    "  再设置好重试次数，表示失败后重试几次，一般3次。",
    "3.点击下排的“设置”按钮，程序进入IP地址判断过程，若IP地址判断通过，则进入设置过程，",
    "  期间可以点“取消”按钮中止修改过程, ",
    "  注意： 当不勾选 “检查IP冲突”时，程序不检查IP是否与局域网内IP地址是否冲突。",
    "         新IP地址为空，程序不做判断和修改。",
    "        “修改状态”为“OK”的行不做判断和修改，若要重新修改，",
    "         请先在该行点右键，选“重设成功IP(&R)”就会重新设置。",
    "         “清空所有状态(&C)”，会将所有的状态清空，所有成功行也会被再次判断。",
    "4.设置完成后，会提示“成功：xx,失败xx”,此时，若有失败的，",
    "  你可再次点击“设置”，可对失败的进行重新修改。",
    "5.其他功能，“删除成功行(&A)”，",
    "  右击，可点“删除”，删除单行，“从此开始分配(&H)”从这个IP开始往下分配。",
    "6.“检查IP冲突”，勾上，表示检查IP地址是否与局域内的IP地址冲突",
    "  “新IP地址不重复”，勾上，表示新设定的IP地址相互不重复",
    "  若不勾上，则新设置的IP地址可以重复，如可把多台设备的IP都设为:192.168.1.2。",
};

// Grid column of the new IP address; Ctrl copy, cut and paste and cellEdited act only on this
// column.
constexpr int kNewIp = 6;

int lastOctet(const QString &address)
{
    return address.section(QLatin1Char('.'), 3, 3).toInt();
}

QPushButton *namedButton(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Not auto-default, so Enter in the dialog does not press these buttons.
    b->setAutoDefault(false);
    return b;
}

QAction *namedAction(QMenu *menu, const char *name, const QString &text)
{
    QAction *a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// Restores the cursor however the scope is left.
struct WaitCursor
{
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

TFrmAllIp::TFrmAllIp(BatchDialogContext context, QWidget *parent)
    : BatchRunDialog(BatchKind::Address, std::move(context), 9, parent)
{
    setObjectName(QStringLiteral("FrmAllIp"));
    setWindowTitle(QStringLiteral("批量设置设备IP"));
    setFirstEditable(kNewIp);

    lblBegin = new QLabel(QStringLiteral("开始IP地址："), m_top);
    lblBegin->setObjectName(QStringLiteral("lblBegin"));
    ipEdtBegin = new IpEdit(m_top);
    ipEdtBegin->setObjectName(QStringLiteral("ipEdtBegin"));
    btnSetRange = namedButton("btnSetRange", QStringLiteral("设定(&G)"), m_top);
    btnClearIP = namedButton("btnClearIP", QStringLiteral("清空新IP(&E)"), m_top);
    btnEmptFini = namedButton("btnEmptFini", QStringLiteral("清空成功行IP(&F)"), m_top);
    lblSubnet = new QLabel(QStringLiteral("子网掩码："), m_top);
    lblSubnet->setObjectName(QStringLiteral("lblSubnet"));
    edtSubNet = new IpEdit(m_top);
    edtSubNet->setObjectName(QStringLiteral("edtSubNet"));
    lblGateway = new QLabel(QStringLiteral("网关："), m_top);
    lblGateway->setObjectName(QStringLiteral("lblGateway"));
    edtGateway = new IpEdit(m_top);
    edtGateway->setObjectName(QStringLiteral("edtGateway"));
    auto *top = new QGridLayout(m_top);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(lblBegin, 0, 0);
    top->addWidget(ipEdtBegin, 0, 1);
    top->addWidget(btnSetRange, 0, 2);
    top->addWidget(btnClearIP, 0, 3);
    top->addWidget(btnEmptFini, 0, 4);
    top->addWidget(btnDelAllFini, 0, 5);
    top->addWidget(lblSubnet, 1, 0);
    top->addWidget(edtSubNet, 1, 1);
    top->addWidget(lblGateway, 1, 2);
    top->addWidget(edtGateway, 1, 3);
    auto *timing = new QHBoxLayout;
    // The inherited timing controls share one cell spanning columns 4 and 5 of the second row.
    for (QWidget *w : {static_cast<QWidget *>(lblOverTime), static_cast<QWidget *>(spEdtOverTime),
                       static_cast<QWidget *>(lblOverTimeUnit), static_cast<QWidget *>(lblReTimes),
                       static_cast<QWidget *>(spEdtReTimes), static_cast<QWidget *>(lblReTimesUnit)})
        timing->addWidget(w);
    top->addLayout(timing, 1, 4, 1, 2);
    // The empty column 6 takes the spare width, so the controls stay packed to the left.
    top->setColumnStretch(6, 1);

    chkIPCollision = new QCheckBox(QStringLiteral("检查IP冲突"), m_bottom);
    chkIPCollision->setObjectName(QStringLiteral("chkIPCollision"));
    chkIPDouble = new QCheckBox(QStringLiteral("新IP地址不重复"), m_bottom);
    chkIPDouble->setObjectName(QStringLiteral("chkIPDouble"));
    auto *bottom = new QHBoxLayout(m_bottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(chkIPCollision);
    bottom->addWidget(chkIPDouble);
    bottom->addWidget(Gauge1, 1);
    bottom->addWidget(Button1);
    bottom->addWidget(btnCancel);
    bottom->addWidget(Button2);
    bottom->addWidget(btnHelp);

    mmHelp = new QPlainTextEdit(this);
    mmHelp->setObjectName(QStringLiteral("mmHelp"));
    mmHelp->setProperty("Tag", 999); // the operator's help, in Chinese only
    mmHelp->setReadOnly(true);
    QFont helpFont(QStringLiteral("宋体"));
    helpFont.setPixelSize(15);
    mmHelp->setFont(helpFont);
    QStringList lines;
    for (const char *line : kHelpLines)
        lines << QString::fromUtf8(line);
    mmHelp->setPlainText(lines.join(QLatin1Char('\n')));
    mmHelp->resize(760, 300);
    // Hidden until btnHelpClick. Filters on both viewports let eventFilter hide it on any click
    // there.
    mmHelp->setVisible(false);
    mmHelp->viewport()->installEventFilter(this);
    StringGrid1->viewport()->installEventFilter(this);

    pmBathIP = new QMenu(this);
    pmBathIP->setObjectName(QStringLiteral("pmBathIP"));
    N_Startthis = namedAction(pmBathIP, "N_Startthis", QStringLiteral("从此开始分配(&H)"));
    H1 = namedAction(pmBathIP, "H1", QStringLiteral("从此开始清空(&H)"));
    N1 = pmBathIP->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    N_ReSetIP = namedAction(pmBathIP, "N_ReSetIP", QStringLiteral("重设成功IP(&R)"));
    N_ClearState = namedAction(pmBathIP, "N_ClearState", QStringLiteral("清空所有状态(&C)"));
    N2 = pmBathIP->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    N_Del = namedAction(pmBathIP, "N_Del", QStringLiteral("删除(&D)"));
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);

    connect(btnSetRange, &QPushButton::clicked, this, &TFrmAllIp::btnSetRangeClick);
    connect(Button1, &QPushButton::clicked, this, &TFrmAllIp::Button1Click);
    connect(btnClearIP, &QPushButton::clicked, this, &TFrmAllIp::btnClearIPClick);
    connect(btnEmptFini, &QPushButton::clicked, this, &TFrmAllIp::btnEmptFiniClick);
    connect(btnHelp, &QPushButton::clicked, this, &TFrmAllIp::btnHelpClick);
    connect(N_Startthis, &QAction::triggered, this, &TFrmAllIp::N_StartthisClick);
    connect(H1, &QAction::triggered, this, &TFrmAllIp::H1Click);
    connect(N_ReSetIP, &QAction::triggered, this, &TFrmAllIp::N_ReSetIPClick);
    connect(N_ClearState, &QAction::triggered, this, &TFrmAllIp::N_ClearStateClick);
    connect(N_Del, &QAction::triggered, this, &TFrmAllIp::N_DelClick);
    connect(StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // StringGrid1MouseDown: the right button selects the cell first.
        const QModelIndex at = StringGrid1->indexAt(p);
        if (at.isValid())
            StringGrid1->setCurrentCell(at.row(), at.column());
        // The enable states are set for the row just selected, before the menu appears.
        pmBathIPPopup();
        pmBathIP->popup(StringGrid1->viewport()->mapToGlobal(p));
    });
    // A double click on a column heading sorts the rows by that column.
    connect(StringGrid1->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
            &TFrmAllIp::StringGrid1DblClick);
    connect(StringGrid1, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { StringGrid1SelectCell(row); });
}

QString TFrmAllIp::addressText(const IpEdit *edit)
{
    bool empty = true;
    for (int i = 0; i < 4; ++i)
        empty = empty && edit->field(i).isEmpty();
    return empty ? QStringLiteral("0.0.0.0") : edit->text();
}

QString TFrmAllIp::finishText() const
{
    return msg("N_IPSetFinish");
}

QString TFrmAllIp::noExitText() const
{
    return msg("N_InSetIpAddrNoExit");
}

void TFrmAllIp::setHeadings()
{
    const char *ids[] = {"N_DeviceName", "N_MACAddr", "N_IPAddr", "N_SubnetMask", "N_DefGateway", "N_Status",
                         "N_NewIPAddr"};
    QStringList headings;
    for (const char *id : ids)
        headings << msg(id);
    // Columns 7 and 8 have no catalog ids. langId 0 gives Chinese, 1 gives English, and any other
    // language keeps the current header texts (empty where there is no header item).
    const quint16 lang = m_ctx.console ? m_ctx.console->langId : 0;
    if (lang == 0) {
        headings << QStringLiteral("新子网掩码") << QStringLiteral("新网关");
        lblSubnet->setText(QStringLiteral("子网掩码："));
        lblGateway->setText(QStringLiteral("网关："));
    } else if (lang == 1) {
        headings << QStringLiteral("New Subnet") << QStringLiteral("New Gateway");
        lblSubnet->setText(QStringLiteral("Subnet:"));
        lblGateway->setText(QStringLiteral("Gateway:"));
    } else {
        for (int c = 7; c < 9; ++c)
            headings << (StringGrid1->horizontalHeaderItem(c) ? StringGrid1->horizontalHeaderItem(c)->text()
                                                              : QString());
    }
    StringGrid1->setHorizontalHeaderLabels(headings);
}

void TFrmAllIp::ShowFor(QVector<BatchRow> rows)
{
    setHeadings();
    ShowRows(std::move(rows));
}

void TFrmAllIp::AfterShow()
{
    if (language())
        TranslatePopupMenu(pmBathIP, true, *language());
    // At each showing, the status and new IP of every row are cleared; newMask and newGateway are
    // not. Both checks are ticked again, and the start address follows the first row's address
    // when that address is valid.
    resetForShow();
    mmHelp->setVisible(false);
    auto setHeading = [this](int c, const char *id) {
        if (QTableWidgetItem *h = StringGrid1->horizontalHeaderItem(c))
            h->setText(msg(id));
        else
            StringGrid1->setHorizontalHeaderItem(c, new QTableWidgetItem(msg(id)));
    };
    setHeading(5, "N_Status");
    setHeading(6, "N_NewIPAddr");
    QVector<BatchRow> &rows = run().rows();
    if (!rows.isEmpty() && IsValidHostAddress(rows[0].ip.trimmed()))
        ipEdtBegin->setText(rows[0].ip.trimmed());
    for (BatchRow &r : rows) {
        r.status.clear();
        r.newIp.clear();
    }
    fillGrid();
    chkIPCollision->setChecked(true);
    chkIPDouble->setChecked(true);
    if (StringGrid1->rowCount() > 0)
        StringGrid1->setCurrentCell(0, kNewIp);
}

void TFrmAllIp::setControlsEnabled(bool on)
{
    BatchRunDialog::setControlsEnabled(on);
    for (QWidget *w : {static_cast<QWidget *>(ipEdtBegin), static_cast<QWidget *>(btnSetRange),
                       static_cast<QWidget *>(btnClearIP), static_cast<QWidget *>(btnEmptFini),
                       static_cast<QWidget *>(edtSubNet), static_cast<QWidget *>(edtGateway),
                       static_cast<QWidget *>(chkIPCollision), static_cast<QWidget *>(chkIPDouble)})
        w->setEnabled(on);
}

int TFrmAllIp::currentDataRow() const
{
    const int r = StringGrid1->currentRow();
    // -1 when there is no current row or the grid has more rows than the data.
    return r >= 0 && r < run().rows().size() ? r : -1;
}

void TFrmAllIp::setNewIp(int row, const QString &text)
{
    run().rows()[row].newIp = text;
    refreshRow(row);
}

void TFrmAllIp::btnSetRangeClick()
{
    const QString start = addressText(ipEdtBegin);
    // A refusal is shown and focus returns to the start address; the grid is redrawn only on
    // success.
    const std::optional<BatchRefusal> r = HandOutAddresses(run().rows(), start, addressText(edtSubNet),
                                                           addressText(edtGateway), *m_ctx.catalog);
    if (r) {
        ShowBatchRefusal(box(), *r);
        ipEdtBegin->setFocus();
        return;
    }
    fillGrid();
}

void TFrmAllIp::StringGrid1SelectCell(int row)
{
    const QVector<BatchRow> &rows = run().rows();
    if (row < 0 || row >= rows.size())
        return;
    // A start address is proposed only when the current one is invalid or would overflow. For
    // example, 20 rows starting at .250 need 250 + 19 = 269 > 255, so a selected row at .10 with a
    // MAC becomes the new start. The whole row count is used, not the rows after the selected one.
    const int n = int(rows.size());
    auto overflows = [n](const QString &address) { return lastOctet(address) + n - 1 > 255; };
    const QString start = addressText(ipEdtBegin);
    if (IsValidHostAddress(start) && !overflows(start))
        return;
    const QString ip = rows[row].ip.trimmed();
    if (rows[row].mac.trimmed().isEmpty() || !IsValidHostAddress(ip) || overflows(ip))
        return; // the previous start address stays
    ipEdtBegin->setText(ip);
}

void TFrmAllIp::Button1Click()
{
    // Controls stay disabled through the check and are enabled again on every path out.
    setControlsEnabled(false);
    setStatusPanelText(msg("N_InCheckIP") + msg("N_PlsWait"));
    BatchCheckOptions options;
    options.noDuplicates = chkIPDouble->isChecked();
    options.checkConflicts = chkIPCollision->isChecked();
    BatchCheckResult check =
        CheckBatchAddresses(run().rows(), options, *m_ctx.arp, *m_ctx.catalog, m_ctx.pump);
    if (check.refusal && check.refusal->askToGoOn) {
        // No conflict check on this system: the operator decides, once for the run.
        if (!box().confirm(check.refusal->text)) {
            setControlsEnabled(true);
            setStatusPanelText(msg("N_IPCheckFinish"));
            return;
        }
        // Accepted once, the run is checked again without the conflict check.
        options.checkConflicts = false;
        check = CheckBatchAddresses(run().rows(), options, *m_ctx.arp, *m_ctx.catalog, m_ctx.pump);
    }
    // Every row is redrawn after the check, before any message is shown.
    for (int r = 0; r < run().rows().size(); ++r)
        refreshRow(r);
    setControlsEnabled(true);
    setStatusPanelText(msg("N_IPCheckFinish"));
    // A refusal wins over "nothing to change"; only when neither applies does the run start.
    if (check.refusal) {
        ShowBatchRefusal(box(), *check.refusal);
        return;
    }
    if (check.nothingToChange) {
        box().information(msg("N_NoChgIP"));
        return;
    }
    startRun(msg("N_InSettingIP") + msg("N_PlsWait"));
}

void TFrmAllIp::btnClearIPClick()
{
    for (BatchRow &r : run().rows())
        if (!r.mac.trimmed().isEmpty()) {
            r.newIp.clear();
            r.newMask.clear();
            r.newGateway.clear();
        }
    fillGrid();
}

void TFrmAllIp::btnEmptFiniClick()
{
    // Only the new IP of rows whose status is the address run's OK text is cleared; their status
    // stays.
    const QString ok = StatusTextsOf(BatchKind::Address).ok;
    for (BatchRow &r : run().rows())
        if (r.status == ok)
            r.newIp.clear();
    fillGrid();
}

void TFrmAllIp::btnHelpClick()
{
    if (mmHelp->isVisible())
        return;
    // Placed in the bottom-right corner, e.g. a 900×500 dialog puts the 760×300 help at (140,
    // 200).
    mmHelp->move(width() - mmHelp->width(), height() - mmHelp->height());
    mmHelp->raise();
    mmHelp->setVisible(true);
}

void TFrmAllIp::pmBathIPPopup()
{
    // All three start disabled, so with no current row they stay off. Delete needs at least two
    // rows, so the last row cannot be deleted. Starting from a row needs a valid new IP in that
    // row.
    N_Del->setEnabled(false);
    N_ReSetIP->setEnabled(false);
    N_Startthis->setEnabled(false);
    const int row = currentDataRow();
    if (row < 0)
        return;
    const BatchRow &r = run().rows()[row];
    N_ReSetIP->setEnabled(r.status == StatusTextsOf(BatchKind::Address).ok);
    N_Del->setEnabled(run().rows().size() >= 2);
    N_Startthis->setEnabled(IsValidHostAddress(r.newIp.trimmed()));
}

void TFrmAllIp::N_StartthisClick()
{
    const int row = currentDataRow();
    if (row < 0)
        return;
    if (const std::optional<BatchRefusal> r = HandOutAddressesFrom(run().rows(), row, *m_ctx.catalog)) {
        ShowBatchRefusal(box(), *r);
        return;
    }
    fillGrid();
}

void TFrmAllIp::H1Click()
{
    const int row = currentDataRow();
    if (row < 0 || !box().confirm(msg("N_ClrFromThis")))
        return;
    // Clears the new IP from the current row to the end; statuses are kept.
    for (int r = row; r < run().rows().size(); ++r)
        run().rows()[r].newIp.clear();
    fillGrid();
}

void TFrmAllIp::N_ReSetIPClick()
{
    const int row = currentDataRow();
    if (row < 0)
        return;
    BatchRow &r = run().rows()[row];
    if (r.status == StatusTextsOf(BatchKind::Address).ok) {
        r.status.clear();
        refreshRow(row);
    }
}

void TFrmAllIp::N_ClearStateClick()
{
    if (!box().confirm(msg("N_ClrFinishLineCanEdt")))
        return;
    for (BatchRow &r : run().rows())
        r.status.clear();
    fillGrid();
}

void TFrmAllIp::N_DelClick()
{
    const int row = currentDataRow();
    if (row < 0 || run().rows().size() < 2)
        return;
    // The row is shown counting from 1, e.g. grid row 0 replaces "%d" with "1".
    if (!box().confirm(msg("N_RealDelLine_Pd").replace(QLatin1String("%d"), QString::number(row + 1))))
        return;
    run().rows().remove(row);
    fillGrid();
}

void TFrmAllIp::StringGrid1DblClick(int column)
{
    if (gridFrozen())
        return; // the run and its check pass work on the rows as they stand
    WaitCursor wait;
    QVector<BatchRow> &rows = run().rows();
    // A stable, case-insensitive sort: rows with equal cells keep their order. Afterwards the
    // current cell moves to row 0 in the same column.
    std::stable_sort(rows.begin(), rows.end(), [column](const BatchRow &a, const BatchRow &b) {
        return cellOf(a, column).compare(cellOf(b, column), Qt::CaseInsensitive) < 0;
    });
    fillGrid();
    if (!rows.isEmpty())
        StringGrid1->setCurrentCell(0, qMax(0, StringGrid1->currentColumn()));
}

void TFrmAllIp::cellEdited(int row, int column)
{
    if (column != kNewIp)
        return;
    // StringGrid1SetEditText
    const QString text = run().rows()[row].newIp;
    if (text.trimmed().startsWith(QLatin1Char('.'))) {
        box().information(msg("N_InvalidIPaddrReEnt"));
        setNewIp(row, QString());
    } else if (text.size() > 15) {
        box().information(msg("N_InvalidIPaddrReEnt"));
        setNewIp(row, text.left(15));
    }
}

bool TFrmAllIp::eventFilter(QObject *watched, QEvent *e)
{
    // StringGrid1MouseDown, mmHelpMouseDown: a click hides the help.
    if (e->type() == QEvent::MouseButtonPress &&
        (watched == mmHelp->viewport() || watched == StringGrid1->viewport()))
        mmHelp->setVisible(false);
    // The click still goes on to the base class, so it also acts on the grid.
    return BatchRunDialog::eventFilter(watched, e);
}

void TFrmAllIp::DoKeyDown(QWidget *sender, int &key, Qt::KeyboardModifiers shift)
{
    // The sender may be the grid or a cell editor inside it. A key taken by StringGrid1KeyDown, or
    // refused by StringGrid1KeyPress, is swallowed by setting it to 0.
    const bool inGrid = sender && (sender == StringGrid1 || StringGrid1->isAncestorOf(sender));
    if (inGrid) {
        if (StringGrid1KeyDown(key, shift)) {
            key = 0;
            return;
        }
        if (!StringGrid1KeyPress(key, shift)) {
            key = 0;
            return;
        }
    }
    BatchRunDialog::DoKeyDown(sender, key, shift);
}

bool TFrmAllIp::StringGrid1KeyPress(int key, Qt::KeyboardModifiers shift)
{
    // Digits, "." and the editing keys (Backspace, Tab, Enter) reach the
    // cells; other characters do not. Keys that type nothing pass.
    if (shift & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return true;
    // Qt's special keys (Backspace, Tab, Enter, arrows) have codes at or above Key_Escape, so they
    // pass. Among the printable keys only digits and the period pass, e.g. Key_A is refused and
    // Key_5 passes.
    if (key >= Qt::Key_Escape || key < Qt::Key_Space)
        return true;
    return (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Period;
}

bool TFrmAllIp::StringGrid1KeyDown(int key, Qt::KeyboardModifiers shift)
{
    // Only Ctrl combinations are handled here; false lets the key go on.
    if (!(shift & Qt::ControlModifier))
        return false;
    if (gridFrozen())
        return key == Qt::Key_Delete || key == Qt::Key_X || key == Qt::Key_V; // taken, and nothing changes
    if (key == Qt::Key_Delete) {
        // Ctrl+Delete follows the same enable rule as the menu entry, so it does nothing with
        // fewer than two rows.
        pmBathIPPopup();
        if (N_Del->isEnabled())
            N_DelClick();
        return true;
    }
    const int row = currentDataRow();
    // Copy, cut and paste act only in the new IP column of a data row; elsewhere the key goes on
    // unhandled.
    if (row < 0 || StringGrid1->currentColumn() != kNewIp)
        return false;
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = run().rows()[row].newIp.trimmed();
    switch (key) {
    case Qt::Key_C:
        if (!text.isEmpty())
            clipboard->setText(text);
        return true;
    case Qt::Key_X:
        if (!text.isEmpty())
            clipboard->setText(text);
        // Cut clears the cell even when there was nothing to copy.
        setNewIp(row, QString());
        return true;
    case Qt::Key_V: {
        const QString pasted = clipboard->text().trimmed();
        // An empty paste, or one longer than 15 characters, is ignored but still consumed.
        if (!pasted.isEmpty() && pasted.size() <= 15)
            setNewIp(row, pasted);
        return true;
    }
    default:
        return false;
    }
}

} // namespace rw
