#pragma once

#include "app/untBase.h"

class QTextEdit;

namespace rw {

// The version information dialog ("版本信息"): the release notes in a
// read-only text box. Opened modally from the help menu's "关于" and deleted
// after closing.
class TFrmPublish : public TfrmBase
{
    Q_OBJECT
public:
    explicit TFrmPublish(Language *language, QWidget *parent = nullptr);

    QTextEdit *RichEdit1 = nullptr;

    // The four lines of release notes, as shown.
    static QStringList Lines();
};

} // namespace rw
