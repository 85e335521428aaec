/*
 * Builds the grid dialog shared by the batch address and restart dialogs and ties it to a BatchRun
 * it owns. The run holds the rows: fillGrid and refreshRow copy them into table items, and
 * onItemChanged writes edits in the editable columns back, with m_filling keeping those copies
 * from being taken as edits. startRun freezes the controls, passes the spin values to the run and
 * shows the gauge. The run's signals then update rows, the current cell, scrolling and progress
 * until finished restores the controls. Closing is refused while the run is active or the grid is
 * frozen.
 */
#include "config/gui/batch_run_dialog.h"

#include "app/window_lock.h"
#include "common/console.h"
#include "common/console_message.h"
#include "common/errors.h"
#include "config/gui/device_dialog_context.h"
#include "i18n/message_catalog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace rw {

void ShowBatchRefusal(MessageService &box, const BatchRefusal &refusal)
{
    // The Information kind goes to an information box; any other kind goes to a plain box.
    if (refusal.box == BatchRefusal::Box::Information)
        box.information(refusal.text);
    else
        box.plain(refusal.text);
}

namespace {

QLabel *namedLabel(const char *name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QPushButton *namedButton(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Without auto-default, Enter pressed in the dialog does not trigger these buttons.
    b->setAutoDefault(false);
    return b;
}

QSpinBox *namedSpin(const char *name, int min, int max, QWidget *parent)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(min, max);
    return s;
}

} // namespace

BatchRunDialog::BatchRunDialog(BatchKind kind, BatchDialogContext context, int columns, QWidget *parent)
    : TfrmBase(context.language, parent), m_ctx(std::move(context)),
      m_run(std::make_unique<BatchRun>(kind,
                                       BatchRun::Services{m_ctx.console, m_ctx.registry, m_ctx.sender,
                                                          m_ctx.pause, m_ctx.arp, m_ctx.pump})),
      m_link(*m_run), m_firstEditable(columns)
{
    setSizeGripEnabled(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    m_top = new QWidget(this);
    m_top->setObjectName(QStringLiteral("Panel1"));
    lblOverTime = namedLabel("lblOverTime", QStringLiteral("超时时长"), m_top);
    // The time-out is 1 to 15 seconds and the retries 0 to 10; QSpinBox clamps any value set
    // outside these ranges.
    spEdtOverTime = namedSpin("spEdtOverTime", 1, 15, m_top);
    lblOverTimeUnit = namedLabel("lblOverTimeUnit", QStringLiteral("秒"), m_top);
    lblReTimes = namedLabel("lblReTimes", QStringLiteral("超时重试"), m_top);
    spEdtReTimes = namedSpin("spEdtReTimes", 0, 10, m_top);
    lblReTimesUnit = namedLabel("lblReTimesUnit", QStringLiteral("次"), m_top);
    btnDelAllFini = namedButton("btnDelAllFini", QStringLiteral("删除成功行(&A)"), m_top);

    StringGrid1 = new QTableWidget(0, columns, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->verticalHeader()->setVisible(false);
    StringGrid1->verticalHeader()->setDefaultSectionSize(24);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed);
    // One width per grid column, matching the nine columns that cellOf maps.
    const int widths[] = {97, 120, 120, 120, 120, 90, 120, 120, 120};
    for (int c = 0; c < columns; ++c)
        StringGrid1->setColumnWidth(c, widths[c]);

    m_bottom = new QWidget(this);
    m_bottom->setObjectName(QStringLiteral("Panel2"));
    Button1 = namedButton("Button1", QStringLiteral("设置(&S)"), m_bottom);
    btnCancel = namedButton("btnCancel", QStringLiteral("取消(&C)"), m_bottom);
    Button2 = namedButton("Button2", QStringLiteral("关闭(&X)"), m_bottom);
    btnHelp = namedButton("btnHelp", QStringLiteral("帮助(&H)"), m_bottom);
    Gauge1 = new QProgressBar(m_bottom);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: blue; }"));
    Gauge1->setVisible(false);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    m_panel0 = new QLabel(StatusBar1);
    m_panel0->setObjectName(QStringLiteral("StatusBar1_Panel0"));
    m_panel0->setProperty("Tag", 999);
    StatusBar1->addWidget(m_panel0, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_top);
    layout->addWidget(StringGrid1, 1);
    layout->addWidget(m_bottom);
    layout->addWidget(StatusBar1);
    resize(1000, 520);

    connect(btnCancel, &QPushButton::clicked, this, &BatchRunDialog::btnCancelClick);
    connect(Button2, &QPushButton::clicked, this, &QWidget::close);
    connect(btnDelAllFini, &QPushButton::clicked, this, &BatchRunDialog::btnDelAllFiniClick);
    connect(StringGrid1, &QTableWidget::cellChanged, this, &BatchRunDialog::onItemChanged);

    BatchRun &r = *m_run;
    connect(&r, &BatchRun::rowChanged, this, &BatchRunDialog::refreshRow);
    // Moves the current cell to the advanced row, keeping the current column or using column 0
    // when none is current; rows outside the grid are ignored.
    connect(&r, &BatchRun::advanced, this, [this](int row) {
        if (row >= 0 && row < StringGrid1->rowCount())
            StringGrid1->setCurrentCell(row, StringGrid1->currentColumn() < 0 ? 0 : StringGrid1->currentColumn());
    });
    // Scrolls the grid down by one step of its vertical scroll bar.
    connect(&r, &BatchRun::scrollOneLine, this, [this] {
        QScrollBar *bar = StringGrid1->verticalScrollBar();
        bar->setValue(bar->value() + 1);
    });
    // Progress values are measured against the range that startRun sets.
    connect(&r, &BatchRun::progressChanged, Gauge1, &QProgressBar::setValue);
    connect(&r, &BatchRun::finished, this, &BatchRunDialog::onFinished);
    // Once a run: its later send failures only mark their rows.
    connect(&r, &BatchRun::networkError, this, [this] { box().information(msg("N_NetWorkErr")); });
}

BatchRunDialog::~BatchRunDialog()
{
    // A run still going ends quietly: the dialog is no longer there to show it.
    m_run->disconnect(this);
    if (m_run->active())
        m_run->finish();
}

QString BatchRunDialog::msg(const char *id) const
{
    // Without a catalog, the message id itself is used as the text.
    return m_ctx.catalog ? m_ctx.catalog->GetMsgText(id) : QString::fromLatin1(id);
}

MessageService &BatchRunDialog::box() const
{
    // Requires a console; it is dereferenced without a check.
    return *m_ctx.console->messages;
}

bool BatchRunDialog::chinese() const
{
    // Counts as Chinese when there is no console or its language id is 0; resetForShow uses this
    // to decide whether the help button shows.
    return !m_ctx.console || m_ctx.console->langId == 0;
}

QString BatchRunDialog::statusPanelText() const
{
    return m_panel0->text();
}

void BatchRunDialog::setStatusPanelText(const QString &text)
{
    m_panel0->setText(text);
}

// Columns 0 to 5 hold the device's current values and status, and columns 6 to 8 the new values;
// any other column has no text, and setCellOf ignores it.
QString BatchRunDialog::cellOf(const BatchRow &row, int column)
{
    switch (column) {
    case 0: return row.name;
    case 1: return row.mac;
    case 2: return row.ip;
    case 3: return row.mask;
    case 4: return row.gateway;
    case 5: return row.status;
    case 6: return row.newIp;
    case 7: return row.newMask;
    case 8: return row.newGateway;
    default: return {};
    }
}

void BatchRunDialog::setCellOf(BatchRow &row, int column, const QString &text)
{
    switch (column) {
    case 0: row.name = text; break;
    case 1: row.mac = text; break;
    case 2: row.ip = text; break;
    case 3: row.mask = text; break;
    case 4: row.gateway = text; break;
    case 5: row.status = text; break;
    case 6: row.newIp = text; break;
    case 7: row.newMask = text; break;
    case 8: row.newGateway = text; break;
    default: break;
    }
}

void BatchRunDialog::fillGrid()
{
    // m_filling stays set while items are created and placed, so the cellChanged signals from
    // setItem are not taken as user edits.
    m_filling = true;
    const QVector<BatchRow> &rows = m_run->rows();
    StringGrid1->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < StringGrid1->columnCount(); ++c) {
            auto *item = new QTableWidgetItem(cellOf(rows[r], c));
            // The constructor sets the first editable column to the column count, so no cell is
            // editable until setFirstEditable lowers it.
            if (!editable(c))
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            StringGrid1->setItem(r, c, item);
        }
    m_filling = false;
}

void BatchRunDialog::refreshRow(int row)
{
    // Rows that the run no longer has, or that the grid does not have yet, are skipped. Only
    // existing items get new text; none are created.
    if (row < 0 || row >= m_run->rows().size() || row >= StringGrid1->rowCount())
        return;
    m_filling = true;
    for (int c = 0; c < StringGrid1->columnCount(); ++c)
        if (QTableWidgetItem *item = StringGrid1->item(row, c))
            item->setText(cellOf(m_run->rows()[row], c));
    m_filling = false;
}

void BatchRunDialog::onItemChanged(int row, int column)
{
    // Ignores changes made by the dialog itself, rows beyond the run's list and read-only columns.
    if (m_filling || row < 0 || row >= m_run->rows().size() || !editable(column))
        return;
    // The run's row takes the text before the subclass hook hears of the edit.
    setCellOf(m_run->rows()[row], column, StringGrid1->item(row, column)->text());
    cellEdited(row, column);
}

void BatchRunDialog::ShowRows(QVector<BatchRow> rows)
{
    // The new rows replace the run's rows, then the grid is rebuilt. The lock keeps the main
    // window held until AfterHide releases it.
    m_run->setRows(std::move(rows));
    fillGrid();
    if (m_ctx.lock)
        m_ctx.lock->hold(this);
    show();
    raise();
}

void BatchRunDialog::resetForShow()
{
    setStatusPanelText(QString());
    btnHelp->setVisible(chinese());
    m_run->clearSucceeded();
    Button1->setEnabled(true);
    Gauge1->setValue(0);
    Gauge1->setVisible(false);
    // Every show starts from a 4 second time-out and 3 retries, whatever was set the last time.
    spEdtOverTime->setValue(4);
    spEdtReTimes->setValue(3);
    // Puts the status column back to the 90 pixel width it has in the constructor.
    StringGrid1->setColumnWidth(5, 90);
    StringGrid1->setFocus();
    setControlsEnabled(true);
}

void BatchRunDialog::setControlsEnabled(bool on)
{
    m_controlsOn = on;
    // btnCancel is left out of this list, so a run can still be cancelled while everything else is
    // off.
    for (QWidget *w : {static_cast<QWidget *>(spEdtOverTime), static_cast<QWidget *>(spEdtReTimes),
                       static_cast<QWidget *>(btnDelAllFini), static_cast<QWidget *>(Button1),
                       static_cast<QWidget *>(Button2), static_cast<QWidget *>(btnHelp)})
        w->setEnabled(on);
    StringGrid1->setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                          QAbstractItemView::AnyKeyPressed
                                    : QAbstractItemView::NoEditTriggers);
    StringGrid1->setContextMenuPolicy(on ? Qt::CustomContextMenu : Qt::NoContextMenu);
}

bool BatchRunDialog::startRun(const QString &statusText)
{
    // The controls go off before the run starts and come back on only if it does not start.
    setControlsEnabled(false);
    setStatusPanelText(statusText);
    m_run->setTimeoutSeconds(spEdtOverTime->value());
    m_run->setRetries(spEdtReTimes->value());
    bool started = false;
    try {
        // An OperationRunningError from start is shown as N_OperationRunning and counts as not
        // started.
        started = m_run->start();
    } catch (const OperationRunningError &) {
        box().information(msg("N_OperationRunning"));
    }
    if (!started) {
        setControlsEnabled(true);
        return false;
    }
    for (int r = 0; r < m_run->rows().size(); ++r)
        refreshRow(r);
    // The gauge range is the number of rows to set, at least 1. With 0 rows the range is 0 to 1,
    // because a QProgressBar with equal bounds shows a busy indicator.
    Gauge1->setRange(0, qMax(1, m_run->toSet()));
    Gauge1->setValue(0);
    Gauge1->setVisible(true);
    StringGrid1->scrollToTop();
    return true;
}

void BatchRunDialog::onFinished()
{
    setStatusPanelText(finishText());
    // Runs the pending events so the finish text is painted before the summary box appears.
    if (m_ctx.pump)
        m_ctx.pump();
    box().plain(m_run->summary(*m_ctx.catalog));
    setControlsEnabled(true);
    Gauge1->setVisible(false);
}

void BatchRunDialog::btnCancelClick()
{
    // Does nothing unless the run reports that it is running.
    if (!m_run->running())
        return;
    // The run stays paused while the warning is asked; OK finishes it and Cancel resumes it.
    m_run->pause();
    if (box().warningOkCancel(QStringLiteral("Warning"), msg("N_RealAbortChange")))
        m_run->finish();
    else
        m_run->resume();
}

void BatchRunDialog::btnDelAllFiniClick()
{
    if (gridFrozen() || !box().confirm(msg("N_RealDelFinishLine")))
        return;
    // A row counts as done when its status equals the kind's ok text. Rows are removed from the
    // end so that a removal does not shift rows not yet checked. For example, statuses ok, fail,
    // ok lose index 2 and then index 0, leaving only fail.
    const QString ok = StatusTextsOf(m_run->kind()).ok;
    QVector<BatchRow> &rows = m_run->rows();
    for (qsizetype r = rows.size() - 1; r >= 0; --r)
        if (rows[r].status == ok)
            rows.remove(r);
    fillGrid();
}

bool BatchRunDialog::CanClose()
{
    // A run (paused too) or a check pass keeps the dialog.
    if (m_run->active() || gridFrozen()) {
        setStatusPanelText(noExitText());
        return false;
    }
    return true;
}

void BatchRunDialog::AfterHide()
{
    if (m_ctx.lock)
        m_ctx.lock->release(this);
    // The main window is told on every hide; the extra console message is posted only when the run
    // reports succeeded.
    TellMainWindowDialogClosed(m_ctx.mainWindow);
    if (m_ctx.mainWindow && m_run->succeeded())
        QCoreApplication::postEvent(m_ctx.mainWindow, new ConsoleMessageEvent(1, 1));
}

void BatchRunDialog::DoKeyDown(QWidget *sender, int &key, Qt::KeyboardModifiers shift)
{
    // Enter in the grid ends the cell's edit; elsewhere it moves on.
    if (sender && (sender == StringGrid1 || StringGrid1->isAncestorOf(sender)))
        return;
    TfrmBase::DoKeyDown(sender, key, shift);
}

} // namespace rw
