#pragma once

#include <QString>
#include <stdexcept>

namespace rw {

// Base of the console's own exceptions; message() gives the text that the
// handlers show after "操作出错，原因：" or write to the error log.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// An operation was asked to start while another ran: nothing was sent.
// Whoever shows it says N_OperationRunning.
class OperationRunningError : public Error
{
public:
    OperationRunningError() : Error(QStringLiteral("another operation is running")) {}
};

// The device a command is for is not in the registry (a new search
// dropped it): nothing was sent. Whoever shows it says N_SearchFirst.
class DeviceGoneError : public Error
{
public:
    DeviceGoneError() : Error(QStringLiteral("the device is gone")) {}
};

// A text that should be a number is not ("'abc' is not a valid integer value").
class ConvertError : public Error
{
public:
    using Error::Error;
};

// The socket layer refused to bind or send.
class NetworkError : public Error
{
public:
    using Error::Error;
};

// A file could not be written ("Unable to write to <path>").
class FileWriteError : public Error
{
public:
    using Error::Error;
};

// The text an exception stands for: an Error's message, otherwise what()
// (which the standard library and Qt write in the local 8-bit encoding).
inline QString ErrorText(const std::exception &e)
{
    if (const auto *error = dynamic_cast<const Error *>(&e))
        return error->message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace rw
