#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QWidget;

namespace rw {

class ArpProbe;
class WindowLock;
class DeviceCommands;
class DeviceRegistry;
class Language;
class MessageCatalog;
struct Console;

// What the single-device dialogs work with. Everything outlives the dialogs.
struct DeviceDialogContext
{
    Console *console = nullptr;
    const MessageCatalog *catalog = nullptr;
    Language *language = nullptr; // translates the dialogs (null: not at all)
    DeviceRegistry *registry = nullptr;
    DeviceCommands *commands = nullptr;
    ArpProbe *arp = nullptr;
    QWidget *mainWindow = nullptr; // told when a dialog closes
    WindowLock *lock = nullptr;    // the main window is busy while a dialog shows
};

// Tells the main window that a configuration dialog has closed (console
// message 9999: it enables itself again and forgets a batch window).
void TellMainWindowDialogClosed(QWidget *mainWindow);

// The dialogs' button row: "确定" (Button1) and "取消" (Button2, closes the
// dialog), right-aligned; Enter presses neither (it moves the focus on).
QHBoxLayout *OkCancelRow(QDialog *dialog, QPushButton *&ok, QPushButton *&cancel);

} // namespace rw
