#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <initializer_list>

namespace rwtest {

// The index at a path of rows from the top of a tree model: {0} the root row
// of the device tree, {0, 2} its third device, {0, 2, 0} that device's
// "IP:" line. Invalid when a step does not exist.
inline QModelIndex treeIndex(const QAbstractItemModel &model, std::initializer_list<int> path)
{
    QModelIndex at;
    for (const int row : path) {
        at = model.index(row, 0, at);
        if (!at.isValid())
            return {};
    }
    return at;
}

// The text shown at that place ("" when there is none).
inline QString treeText(const QAbstractItemModel &model, std::initializer_list<int> path)
{
    return treeIndex(model, path).data().toString();
}

// How many rows hang under that place ({} for the top level).
inline int treeRows(const QAbstractItemModel &model, std::initializer_list<int> path)
{
    if (path.size() == 0)
        return model.rowCount();
    const QModelIndex at = treeIndex(model, path);
    return at.isValid() ? model.rowCount(at) : 0;
}

} // namespace rwtest
