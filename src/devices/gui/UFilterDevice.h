#pragma once

#include "app/untBase.h"

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace rw {

class Language;
class MessageCatalog;
class MessageService;
class Settings;

// The search type dialog: which device types a search asks for. OK writes
// the choice to the settings file; nothing is searched.
class TFrmFilterDevice : public TfrmBase
{
    Q_OBJECT
public:
    // With a language the dialog is translated at each showing.
    TFrmFilterDevice(Settings &settings, MessageService &messages, const MessageCatalog &catalog,
                     QWidget *parent = nullptr, Language *language = nullptr);

    QGroupBox *GroupBox1 = nullptr;
    QRadioButton *RBSerial = nullptr;
    QRadioButton *RBSwitch = nullptr;
    QRadioButton *RBAll = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *Button2 = nullptr;

    void BtnOKClick();

private:
    Settings &m_settings;
    MessageService &m_messages;
    const MessageCatalog &m_catalog;
};

} // namespace rw
