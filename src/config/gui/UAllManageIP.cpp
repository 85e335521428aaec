/*
 * Shows the devices of the last search in a four-column grid, where only the monitoring address
 * column can be edited, checks those addresses when OK is pressed and sends them all through
 * SendMonitoringAddresses. The send reports through a callback the row it is waiting on. That
 * index, m_awaited, is what the MonitoringIpBatchLink overrides use to give the reply side the
 * awaited row's MAC and the rows below it. m_filling is set whenever the dialog writes cells
 * itself, so StringGrid1SetEditText checks only what the operator typed. Closing clears m_awaited,
 * cancels a still-pending batch on the console, releases the window lock and tells the main
 * window.
 */
#include "config/gui/UAllManageIP.h"

#include "app/window_lock.h"
#include "common/console.h"
#include "common/errors.h"
#include "config/gui/device_dialog_context.h"
#include "i18n/gui/form_translators.h"
#include "i18n/message_catalog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace rw {

namespace {
// Column of the monitoring address: the only editable column, and the one rows() reads into
// monitoringIp.
constexpr int kMonitoringIp = 3;
}

TfrmAllManageIP::TfrmAllManageIP(BatchDialogContext context, QWidget *parent)
    : TfrmBase(context.language, parent), m_ctx(std::move(context))
{
    setObjectName(QStringLiteral("frmAllManageIP"));
    setWindowTitle(QStringLiteral("批量设置监控信息IP"));
    // The caption and the buttons are set by language when shown.
    MulFrmLang1->setIgnoreFormCaption(true);
    MulFrmLang1->setIgnoreControls({QStringLiteral("Panel1"), QStringLiteral("Button1"), QStringLiteral("Button2")});

    // Four columns in the order ShowFor fills them: name, MAC, address, monitoring address.
    StringGrid1 = new QTableWidget(0, 4, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->verticalHeader()->setVisible(false);
    StringGrid1->horizontalHeader()->setDefaultSectionSize(120);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any key starts an edit; DoKeyDown decides which typed keys reach the cell.
    StringGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Button1 = new QPushButton(QStringLiteral("确定"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    Button2 = new QPushButton(QStringLiteral("取消"), Panel1);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    auto *buttons = new QHBoxLayout(Panel1);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(StringGrid1, 1);
    layout->addWidget(Panel1);
    setFixedSize(520, 360);

    connect(Button1, &QPushButton::clicked, this, &TfrmAllManageIP::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QWidget::close);
    // cellChanged also fires when the code itself sets items or text, which is why the handler
    // checks m_filling first.
    connect(StringGrid1, &QTableWidget::cellChanged, this, &TfrmAllManageIP::StringGrid1SetEditText);
}

QString TfrmAllManageIP::msg(const char *id) const
{
    // Without a catalog the message id itself is shown.
    return m_ctx.catalog ? m_ctx.catalog->GetMsgText(id) : QString::fromLatin1(id);
}

QString TfrmAllManageIP::cell(int row, int column) const
{
    const QTableWidgetItem *item = StringGrid1->item(row, column);
    // A cell with no item reads as an empty string.
    return item ? item->text() : QString();
}

void TfrmAllManageIP::ShowFor(const QVector<MonitoringRow> &rows)
{
    // setItem emits cellChanged for every cell; with m_filling set, StringGrid1SetEditText ignores
    // them.
    m_filling = true;
    QStringList headings;
    for (const char *id : {"N_DeviceName", "N_MACAddr", "N_IPAddr", "N_MonitorIPAddr"})
        headings << msg(id);
    StringGrid1->setHorizontalHeaderLabels(headings);
    StringGrid1->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const QString texts[] = {rows[r].name, rows[r].mac, rows[r].ip, rows[r].monitoringIp};
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            // Every column except kMonitoringIp is made read-only.
            if (c != kMonitoringIp)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            StringGrid1->setItem(r, c, item);
        }
    }
    m_filling = false;
    // The lock is taken before showing; AfterHide releases it.
    if (m_ctx.lock)
        m_ctx.lock->hold(this);
    show();
    raise();
}

QVector<MonitoringRow> TfrmAllManageIP::rows() const
{
    QVector<MonitoringRow> out;
    // Cells are read untrimmed, one MonitoringRow per grid row in grid order.
    for (int r = 0; r < StringGrid1->rowCount(); ++r)
        out.append({cell(r, 0), cell(r, 1), cell(r, 2), cell(r, kMonitoringIp)});
    return out;
}

void TfrmAllManageIP::AfterShow()
{
    // No console counts as language 0; any language other than 0 or 1 leaves the texts as they
    // stand.
    const quint16 lang = m_ctx.console ? m_ctx.console->langId : 0;
    if (lang == 0) {
        setWindowTitle(QStringLiteral("批量设置监控信息IP"));
        Button1->setText(QStringLiteral("确定"));
        Button2->setText(QStringLiteral("取消"));
    } else if (lang == 1) {
        setWindowTitle(QStringLiteral("Batch Set Device's IP "));
        Button1->setText(QStringLiteral("OK"));
        Button2->setText(QStringLiteral("Cancel"));
    }
    Button1->setEnabled(true);
    // A new showing awaits no row until a send reports one.
    m_awaited = -1;
}

void TfrmAllManageIP::AfterHide()
{
    // Closed, nothing is awaited any more: a late answer finds no row, and
    // the console is idle again.
    m_awaited = -1;
    // Only a pending op of this batch kind is cancelled, so another operation on the console is
    // left alone.
    if (m_ctx.console && m_ctx.console->pending() == PendingOp::BatchMonitoringIp)
        m_ctx.console->operation->finish(OperationOutcome::Cancelled);
    if (m_ctx.lock)
        m_ctx.lock->release(this);
    TellMainWindowDialogClosed(m_ctx.mainWindow);
}

void TfrmAllManageIP::StringGrid1SetEditText(int row, int column)
{
    // Only operator edits in the monitoring column are checked.
    if (m_filling || column != kMonitoringIp)
        return;
    QTableWidgetItem *item = StringGrid1->item(row, column);
    const QString text = item->text();
    // setText below would emit cellChanged and re-enter this handler; m_filling stops that.
    m_filling = true;
    // A leading dot after trimming, such as ".1.2.3", empties the cell.
    if (text.trimmed().startsWith(QLatin1Char('.'))) {
        m_ctx.console->messages->warning(QStringLiteral("提示"), QStringLiteral("数值输入有误，请重新输入"));
        item->setText(QString());
    } else if (text.size() > 15) {
        m_ctx.console->messages->warning(QStringLiteral("提示"), QStringLiteral("IP地址不合法，请重新输入"));
        item->setText(text.left(15));
    }
    m_filling = false;
}

void TfrmAllManageIP::DoKeyDown(QWidget *sender, int &key, Qt::KeyboardModifiers shift)
{
    // StringGrid1KeyPress: Backspace, "." and digits reach the cells.
    if (sender && (sender == StringGrid1 || StringGrid1->isAncestorOf(sender))) {
        // A key counts as typed when no Ctrl, Alt or Meta is held and its code is from Key_Space
        // up to below Key_Escape, where printable keys lie.
        const bool types = !(shift & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
                           key >= Qt::Key_Space && key < Qt::Key_Escape;
        // Typed keys other than digits and "." are zeroed; Backspace and other editing keys lie
        // above Key_Escape and pass unchanged.
        if (types && !((key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Period))
            key = 0;
        return; // Enter ends the cell's edit
    }
    // Keys from anything outside the grid go to the base handling.
    TfrmBase::DoKeyDown(sender, key, shift);
}

void TfrmAllManageIP::Button1Click()
{
    MessageService &box = *m_ctx.console->messages;
    const QVector<MonitoringRow> list = rows();
    // Nothing is sent if the check refuses; the refusal names a row and whether its cell is
    // cleared.
    if (const std::optional<MonitoringRefusal> r = CheckMonitoringAddresses(list, *m_ctx.catalog)) {
        ShowBatchRefusal(box, r->refusal);
        // The row is bounds-checked before its cell is cleared, and the clear runs under m_filling
        // so it is not checked again.
        if (r->clearCell && r->refusal.row >= 0 && r->refusal.row < StringGrid1->rowCount()) {
            m_filling = true;
            StringGrid1->item(r->refusal.row, kMonitoringIp)->setText(QString());
            m_filling = false;
        }
        return;
    }
    // OK stays disabled while the batch runs; only AfterShow or a running-operation refusal
    // enables it again.
    Button1->setEnabled(false);
    try {
        // The callback stores each row index it is given in m_awaited.
        SendMonitoringAddresses(
            list, *m_ctx.console, *m_ctx.registry, *m_ctx.sender,
            m_ctx.localAddress ? m_ctx.localAddress() : QString(),
            m_ctx.localNetmask ? m_ctx.localNetmask() : QString(), [this](int row) { m_awaited = row; });
    } catch (const OperationRunningError &) {
        // Another operation is running: OK is enabled again.
        Button1->setEnabled(true);
        box.information(msg("N_OperationRunning"));
    } catch (const Error &) {
        // On other errors no row is awaited, so no late reply matches one; OK stays disabled.
        m_awaited = -1;
        box.information(msg("N_NetWorkErr"));
    }
}

bool TfrmAllManageIP::hasAwaitedRow() const
{
    // -1, or an index past the grid's rows, both mean no awaited row.
    return m_awaited >= 0 && m_awaited < StringGrid1->rowCount();
}

QString TfrmAllManageIP::awaitedRowMac() const
{
    // The MAC column, trimmed; empty when no row is awaited.
    return hasAwaitedRow() ? cell(m_awaited, 1).trimmed() : QString();
}

QList<MonitoringIpBatchLink::Row> TfrmAllManageIP::rowsBelowAwaited() const
{
    QList<Row> out;
    if (!hasAwaitedRow())
        return out;
    // Rows after the awaited one in grid order, as trimmed MAC and monitoring address pairs;
    // awaiting row 2 of 5 gives rows 3 and 4.
    for (int r = m_awaited + 1; r < StringGrid1->rowCount(); ++r)
        out.append({cell(r, 1).trimmed(), cell(r, kMonitoringIp).trimmed()});
    return out;
}

} // namespace rw
