/*
 * Builds the restart batch on BatchRunDialog with six columns, the last a status column, and
 * supplies the restart headings, finish and no-exit texts and the start action; running the rows
 * in turn is left to the base's startRun. Each showing clears every row's status before the grid
 * is refilled, so results of an earlier run are not shown again.
 */
#include "config/gui/UAllRestart.h"

#include "i18n/message_catalog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

namespace rw {

namespace {
// The status column, sixth of six.
constexpr int kStatus = 5;
}

TFrmAllRestart::TFrmAllRestart(BatchDialogContext context, QWidget *parent)
    : BatchRunDialog(BatchKind::Restart, std::move(context), 6, parent)
{
    setObjectName(QStringLiteral("FrmAllRestart"));
    setWindowTitle(QStringLiteral("批量重启设备"));
    setFirstEditable(kStatus); // the status column takes typing; every run empties it

    auto *top = new QHBoxLayout(m_top);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(btnDelAllFini);
    for (QWidget *w : {static_cast<QWidget *>(lblOverTime), static_cast<QWidget *>(spEdtOverTime),
                       static_cast<QWidget *>(lblOverTimeUnit), static_cast<QWidget *>(lblReTimes),
                       static_cast<QWidget *>(spEdtReTimes), static_cast<QWidget *>(lblReTimesUnit)})
        top->addWidget(w);
    top->addStretch();

    auto *bottom = new QHBoxLayout(m_bottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    // The gauge takes the free width of the bottom row.
    bottom->addWidget(Gauge1, 1);
    bottom->addWidget(Button1);
    bottom->addWidget(btnCancel);
    bottom->addWidget(Button2);
    bottom->addWidget(btnHelp); // hidden: there is no help for restarts
    resize(720, 420);

    connect(Button1, &QPushButton::clicked, this, &TFrmAllRestart::Button1Click);
}

QString TFrmAllRestart::finishText() const
{
    return msg("N_RestartSetFinish");
}

QString TFrmAllRestart::noExitText() const
{
    return msg("N_InSetRestartNoExit");
}

void TFrmAllRestart::ShowFor(QVector<BatchRow> rows)
{
    QStringList headings;
    for (const char *id : {"N_DeviceName", "N_MACAddr", "N_IPAddr", "N_SubnetMask", "N_DefGateway", "N_Status"})
        headings << msg(id);
    StringGrid1->setHorizontalHeaderLabels(headings);
    ShowRows(std::move(rows));
}

void TFrmAllRestart::AfterShow()
{
    resetForShow();
    // The address batch's help is about addresses; a button that did nothing
    // is not shown at all.
    btnHelp->setVisible(false);
    // The header item may not exist yet; it is then created with the status heading.
    if (QTableWidgetItem *h = StringGrid1->horizontalHeaderItem(kStatus))
        h->setText(msg("N_Status"));
    else
        StringGrid1->setHorizontalHeaderItem(kStatus, new QTableWidgetItem(msg("N_Status")));
    // Statuses are cleared in run() before fillGrid, so the grid is drawn from empty statuses.
    for (BatchRow &r : run().rows())
        r.status.clear();
    fillGrid();
}

void TFrmAllRestart::Button1Click()
{
    setControlsEnabled(false);
    // m_ctx.pump, when set, runs after the controls are disabled and before the run starts.
    if (m_ctx.pump)
        m_ctx.pump();
    // The progress text joins the restart word and the please-wait message.
    startRun(msg("N_Restart") + msg("N_PlsWait"));
}

} // namespace rw
