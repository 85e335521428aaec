#pragma once

#include "common/services.h"

#include <QString>

namespace rw {

// A message service for programs without a screen to show boxes on
// (benchmarks, fuzz targets): nothing is shown, every question is answered
// yes, an input box is cancelled. It counts what would have been shown.
class SilentMessages : public MessageService
{
public:
    int shown = 0;
    void plain(const QString &) override { ++shown; }
    void information(const QString &) override { ++shown; }
    bool confirm(const QString &) override { return ++shown, true; }
    void standardInformation(const QString &) override { ++shown; }
    void standardError(const QString &) override { ++shown; }
    bool standardConfirmation(const QString &) override { return ++shown, true; }
    bool warningOkCancel(const QString &, const QString &) override { return ++shown, true; }
    void warning(const QString &, const QString &) override { ++shown; }
    std::optional<QString> inputText(const QString &, const QString &, const QString &) override
    {
        ++shown;
        return std::nullopt;
    }
};

// Keeps the text of the last box instead of showing it (a command run
// without a window: that text is the outcome). Questions are answered No, an
// input box is cancelled.
class LastMessage : public MessageService
{
public:
    QString last;
    void plain(const QString &text) override { last = text; }
    void information(const QString &text) override { last = text; }
    bool confirm(const QString &text) override { return keep(text); }
    void standardInformation(const QString &text) override { last = text; }
    void standardError(const QString &text) override { last = text; }
    bool standardConfirmation(const QString &text) override { return keep(text); }
    bool warningOkCancel(const QString &, const QString &text) override { return keep(text); }
    void warning(const QString &, const QString &text) override { last = text; }
    std::optional<QString> inputText(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }

private:
    bool keep(const QString &text)
    {
        last = text;
        return false;
    }
};

} // namespace rw
