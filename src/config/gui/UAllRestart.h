#pragma once

#include "config/gui/batch_run_dialog.h"

namespace rw {

// The batch restart dialog "批量重启设备": restarts every device of the last
// search, one after another, and says how many acknowledged.
class TFrmAllRestart : public BatchRunDialog
{
    Q_OBJECT
public:
    explicit TFrmAllRestart(BatchDialogContext context, QWidget *parent = nullptr);

    // N16Click: the rows of the devices, shown.
    void ShowFor(QVector<BatchRow> rows);
    void Button1Click();

protected:
    void AfterShow() override; // FormShow
    QString finishText() const override;
    QString noExitText() const override;
};

} // namespace rw
