#pragma once

#include "config/gui/batch_run_dialog.h"

class QAction;
class QCheckBox;
class QMenu;
class QPlainTextEdit;

namespace rw {

class IpEdit;

// The batch address dialog "批量设置设备IP": new addresses (and optionally a
// new mask and gateway) for every device of the last search, handed out
// from a start address, checked, then set one row after another.
class TFrmAllIp : public BatchRunDialog
{
    Q_OBJECT
public:
    explicit TFrmAllIp(BatchDialogContext context, QWidget *parent = nullptr);

    QLabel *lblBegin = nullptr;
    IpEdit *ipEdtBegin = nullptr;
    QPushButton *btnSetRange = nullptr;
    QPushButton *btnClearIP = nullptr;
    QPushButton *btnEmptFini = nullptr;
    QLabel *lblSubnet = nullptr;
    IpEdit *edtSubNet = nullptr;
    QLabel *lblGateway = nullptr;
    IpEdit *edtGateway = nullptr;
    QCheckBox *chkIPCollision = nullptr;
    QCheckBox *chkIPDouble = nullptr;
    QPlainTextEdit *mmHelp = nullptr;
    QMenu *pmBathIP = nullptr;
    QAction *N_Startthis = nullptr;
    QAction *H1 = nullptr;
    QAction *N1 = nullptr;
    QAction *N_ReSetIP = nullptr;
    QAction *N_ClearState = nullptr;
    QAction *N2 = nullptr;
    QAction *N_Del = nullptr;

    // N_BatchIPClick: the rows of the devices, headings by language, shown.
    void ShowFor(QVector<BatchRow> rows);

    void btnSetRangeClick();
    void Button1Click();
    void btnClearIPClick();
    void btnEmptFiniClick();
    void btnHelpClick();
    void N_StartthisClick();
    void H1Click();
    void N_ReSetIPClick();
    void N_ClearStateClick();
    void N_DelClick();
    void pmBathIPPopup();
    void StringGrid1DblClick(int column);

    // The dotted text of an address edit; all fields empty reads 0.0.0.0.
    static QString addressText(const IpEdit *edit);

protected:
    void AfterShow() override; // FormShow
    void setControlsEnabled(bool on) override;
    QString finishText() const override;
    QString noExitText() const override;
    void cellEdited(int row, int column) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void DoKeyDown(QWidget *sender, int &key, Qt::KeyboardModifiers shift) override;

private:
    void StringGrid1SelectCell(int row);
    // False: the key does not reach the cell.
    bool StringGrid1KeyPress(int key, Qt::KeyboardModifiers shift);
    // True: the key was a grid command (Ctrl+Delete, Ctrl+C/X/V in the new address column).
    bool StringGrid1KeyDown(int key, Qt::KeyboardModifiers shift);
    void setHeadings();
    int currentDataRow() const;
    void setNewIp(int row, const QString &text);
};

} // namespace rw
