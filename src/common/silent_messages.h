#pragma once

#include "common/services.h"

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

} // namespace rw
