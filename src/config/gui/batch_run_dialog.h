#pragma once

#include "app/untBase.h"
#include "config/batch_run.h"
#include "console/dispatcher_links.h"

#include <QObject>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTableWidget;
class QTimer;

namespace rw {

class ArpProbe;
class WindowLock;
class DatagramSender;
class DeviceRegistry;
class Language;
class MessageCatalog;
class MessageService;
struct Console;

// What the batch dialogs work with. Everything outlives the dialogs.
struct BatchDialogContext
{
    Console *console = nullptr;
    const MessageCatalog *catalog = nullptr;
    Language *language = nullptr; // translates the dialogs (null: not at all)
    const DeviceRegistry *registry = nullptr;
    DatagramSender *sender = nullptr;
    ArpProbe *arp = nullptr;
    std::function<void(int ms)> pause; // waits with the event loop running
    std::function<void()> pump;        // runs pending events
    QWidget *mainWindow = nullptr;     // told when a dialog closes
    WindowLock *lock = nullptr;        // the main window is busy while a dialog shows
    // The monitoring batch: the console's address and netmask.
    std::function<QString()> localAddress;
    std::function<QString()> localNetmask;
};

// Shows a check's refusal in its kind of box.
void ShowBatchRefusal(MessageService &box, const BatchRefusal &refusal);

// The awaited row of a run, as the reply dispatcher asks for it.
class BatchRunRowLink : public BatchRowLink
{
public:
    explicit BatchRunRowLink(const BatchRun &run) : m_run(run) {}
    QString currentMac() const override { return m_run.currentMac(); }
    QString currentNewAddress() const override { return m_run.currentNewAddress(); }

private:
    const BatchRun &m_run;
};

// What the batch address and batch restart dialogs share: the grid over the
// run's rows, the time-out and retry spin edits, the buttons below the grid,
// the gauge and the status bar, and the run's life: cancel, finish, close.
// The run owns the rows; the grid shows them and writes the editable cells
// back.
class BatchRunDialog : public TfrmBase
{
    Q_OBJECT
public:
    BatchRunDialog(BatchKind kind, BatchDialogContext context, int columns, QWidget *parent = nullptr);
    ~BatchRunDialog() override;

    QTableWidget *StringGrid1 = nullptr;
    QLabel *lblOverTime = nullptr;
    QSpinBox *spEdtOverTime = nullptr;
    QLabel *lblOverTimeUnit = nullptr;
    QLabel *lblReTimes = nullptr;
    QSpinBox *spEdtReTimes = nullptr;
    QLabel *lblReTimesUnit = nullptr;
    QPushButton *btnDelAllFini = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *btnHelp = nullptr;
    QProgressBar *Gauge1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;

    BatchRun &run() { return *m_run; }
    const BatchRun &run() const { return *m_run; }
    BatchRowLink &rowLink() { return m_link; }

    // Fills the grid with the rows, disables the main window and shows.
    void ShowRows(QVector<BatchRow> rows);
    QString statusPanelText() const;

    void btnCancelClick();
    void btnDelAllFiniClick();

protected:
    QString msg(const char *id) const;
    MessageService &box() const;
    bool chinese() const;
    void setStatusPanelText(const QString &text);

    // The grid from the run's rows.
    void fillGrid();
    void refreshRow(int row);
    // The text of a cell of a row (columns as in the grid).
    static QString cellOf(const BatchRow &row, int column);
    static void setCellOf(BatchRow &row, int column, const QString &text);
    bool editable(int column) const { return column >= m_firstEditable; }
    void setFirstEditable(int column) { m_firstEditable = column; }

    // Everything but "取消(&C)" on or off. While off (the check pass, a
    // run) the grid is frozen: no edit, sort, cut, paste or delete.
    virtual void setControlsEnabled(bool on);
    bool gridFrozen() const { return !m_controlsOn; }
    // Starts the run with the status text shown meanwhile; the gauge shows.
    bool startRun(const QString &statusText);
    // The status text when a run has finished.
    virtual QString finishText() const = 0;
    virtual QString noExitText() const = 0;
    // A cell of an editable column was edited (the row already has the text).
    virtual void cellEdited(int row, int column) { Q_UNUSED(row); Q_UNUSED(column); }

    // FormShow: what both dialogs do alike.
    void resetForShow();
    bool CanClose() override;
    void AfterHide() override;
    void DoKeyDown(QWidget *sender, int &key, Qt::KeyboardModifiers shift) override;

    BatchDialogContext m_ctx;
    QLabel *m_panel0 = nullptr;
    QWidget *m_top = nullptr;    // the panel above the grid
    QWidget *m_bottom = nullptr; // the panel below the grid
    bool m_filling = false;

private:
    void onFinished();
    void onItemChanged(int row, int column);

    std::unique_ptr<BatchRun> m_run;
    BatchRunRowLink m_link;
    int m_firstEditable;
    bool m_controlsOn = true;
};

} // namespace rw
