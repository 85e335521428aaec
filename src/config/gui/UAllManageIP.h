#pragma once

#include "app/untBase.h"
#include "config/batch_run.h"
#include "config/gui/batch_run_dialog.h"
#include "console/dispatcher_links.h"

class QPushButton;
class QTableWidget;

namespace rw {

// The batch monitoring address dialog "批量设置监控信息IP": a monitoring
// address for any of the devices of the last search, sent to all of them at
// once; the last one sent is the awaited row, and the reply dispatcher
// closes the dialog on its device's acknowledgement.
class TfrmAllManageIP : public TfrmBase, public MonitoringIpBatchLink
{
    Q_OBJECT
public:
    explicit TfrmAllManageIP(BatchDialogContext context, QWidget *parent = nullptr);

    QTableWidget *StringGrid1 = nullptr;
    QWidget *Panel1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

    // ToolButton15Click: the rows of the devices, shown.
    void ShowFor(const QVector<MonitoringRow> &rows);
    void Button1Click();

    // The grid's rows as they stand.
    QVector<MonitoringRow> rows() const;
    int awaitedRow() const { return m_awaited; }

    // MonitoringIpBatchLink
    bool hasAwaitedRow() const override;
    QString awaitedRowMac() const override;
    QList<Row> rowsBelowAwaited() const override;
    void closeDialog() override { close(); }

protected:
    void AfterShow() override;
    void AfterHide() override;
    void DoKeyDown(QWidget *sender, int &key, Qt::KeyboardModifiers shift) override;

private:
    void StringGrid1SetEditText(int row, int column);
    QString cell(int row, int column) const;
    QString msg(const char *id) const;

    BatchDialogContext m_ctx;
    int m_awaited = -1;
    bool m_filling = false;
};

} // namespace rw
