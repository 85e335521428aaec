#pragma once

#include <QHash>

#include "app/untBase.h"
#include "config/gui/device_dialog_context.h"
#include "console/dispatcher_links.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace rw {

// The name and number dialog "设备名称". Each edit takes at most 21 GBK bytes
// of letters, digits, "_" and "-" (the name also Chinese characters), and
// neither lets the clipboard in.
class TFrmDName : public TfrmBase, public NameDialogLink
{
    Q_OBJECT
public:
    explicit TFrmDName(DeviceDialogContext context, QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr;
    QLineEdit *EdtName = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QLineEdit *EdtLocation = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

    static constexpr int kMaxBytes = 21;

    // DNameClick: fills the edits from the device, disables the main window, shows.
    void ShowFor(const QString &deviceKey);
    void Button1Click();

    // NameDialogLink
    QString nameText() const override;
    QString numberText() const override;
    void closeDialog() override { close(); }

protected:
    void AfterShow() override;
    void AfterHide() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool acceptsKey(QLineEdit *edit, const QString &text) const;
    // Whatever way text came in (keys, the input method, a middle-click
    // paste of the selection, a drop): what was inserted must pass the
    // same rule as a key, or the edit goes back to what it held.
    void checkInserted(QLineEdit *edit, const QString &now);

    // The text of an edit before its latest change, and now.
    struct Texts
    {
        QString before;
        QString current;
    };

    DeviceDialogContext m_ctx;
    QString m_key;
    QHash<QLineEdit *, Texts> m_texts;
};

} // namespace rw
