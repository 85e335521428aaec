#pragma once

#include <QString>
#include <QStringList>

namespace rw {

// The options every program of the console takes: the app home and the
// address to bind instead of the adapter's.
struct CommonOptions
{
    QString home;        // --home DIR (the caller's default until given)
    QString bindAddress; // --bind IP
};

// Takes args[i] when it is --home or --bind (with its value, i then stands on
// the value) and returns true; false for any other argument. A missing value
// or a --bind that is no IPv4 address sets error.
bool TakeCommonOption(const QStringList &args, int &i, CommonOptions &options, QString &error);

} // namespace rw
