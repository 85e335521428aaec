#pragma once

// The single-device commands and the checks of what the operator typed for
// them, shared by the device menu's dialogs and ringwatch-cli: one pattern
// for every command (pending operation, frames, access timer), one order for
// every check.

#include "config/address_rules.h"
#include "protocol/frames.h"

#include <QString>
#include <functional>
#include <optional>

namespace rw {

class DatagramSender;
class DeviceRegistry;
class MessageCatalog;
struct Console;

// A device as its commands need it.
struct CommandDevice
{
    QString key;   // "MAC" + twelve digits
    QString dType; // written into every frame
    QString tab;   // "13": the factory-reset frame, else the reset text
    QString ip;    // where the web-service command goes
};

// The device of a key as the registry holds it; nullopt for an unknown key.
std::optional<CommandDevice> CommandDeviceOf(const DeviceRegistry &registry, const QString &key);

class DeviceCommands
{
public:
    using Pause = std::function<void(int ms)>;
    static constexpr int kPauseMs = 100;

    DeviceCommands(Console &console, DatagramSender &sender, Pause pause);

    // Each starts the console's operation with its time-out first; while
    // another operation runs it throws Error (N_OperationRunning) and sends
    // nothing. Sending errors (NetworkError, and ConvertError or FrameError
    // for input no frame can carry) end the operation as failed and reach
    // the caller, which says N_NetWorkErr.

    // Set-network frame, short then long, to broadcast; timer 5000 ms.
    void SetNetwork(const CommandDevice &device, const QString &ip, const QString &mask, const QString &gateway);
    // Name frame, short then long, to broadcast; timer 3000 ms.
    void SetName(const CommandDevice &device, const QString &name, const QString &number);
    // Alarm-input frame, short only, to broadcast; timer 3000 ms.
    void SetAlarmInputs(const CommandDevice &device, AlarmInputMode input1, AlarmInputMode input2);
    // The factory-reset frame short then long when "tab" is "13", else the
    // "SWD" text twice, to broadcast; timer 5000 ms.
    void FactoryReset(const CommandDevice &device);
    // Web-service frame, short, to the device's own address; timer 3000 ms.
    void WebService(const CommandDevice &device, bool on);

private:
    void send(const QString &host, const QByteArray &bytes);
    template <typename Build> void sendBothLengths(Build build);
    // Starts the operation, runs send, and ends the operation as failed when
    // send throws.
    template <typename Send> void run(PendingOp kind, int timeoutMs, Send send);

    Console &m_console;
    DatagramSender &m_sender;
    Pause m_pause;
};

// The catalog text that says why a command could not go out:
// N_OperationRunning while another operation runs, N_SearchFirst for a
// device no longer known, else N_NetWorkErr.
const char *CommandFailureTextId(const std::exception &e);

// Why typed input is refused, and how the dialog says it.
struct Refusal
{
    enum class Box {
        Information, // titled "Information", warning icon
        Tip,         // titled "提示", warning icon
        Plain,       // titled with the application's title
    };
    Box box = Box::Plain;
    QString text;
    bool resetAddress = false; // the address edit shows the device's address again
    enum class Field { None, Name, Number } focus = Field::None;
};

// The address dialog's checks 1 to 6, in order; the first failure wins.
// The address comes as the texts of its four fields.
std::optional<Refusal> CheckAddressInput(const std::array<QString, 4> &addressFields, const QString &mask,
                                         const QString &gateway, const MessageCatalog &catalog);

// Characters the name and number edits take: ASCII letters and digits, '-'
// and '_', and in the name also characters GBK writes in two bytes
// (Chinese). Never a space.
bool NameCharactersAllowed(const QString &text, bool doubleByte);
// What the edits say when a key is refused.
inline constexpr char kNameKeyRefused[] = "只能输入汉字，字母，数字和字符'_'，'-',不允许有空格";

// The name dialog's checks, in order. Lengths are GBK bytes of the trimmed texts.
std::optional<Refusal> CheckNameInput(const QString &name, const QString &number, const MessageCatalog &catalog);

} // namespace rw
