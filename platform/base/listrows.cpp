// SPDX-License-Identifier: MIT
#include "platform/base/listrows.h"

#include <QSet>
#include <QStringListModel>

void ChangeRowsInPlace(QStringListModel& model, const QStringList& rows) {
    const QSet<QString> wanted(rows.begin(), rows.end());
    for (int row = model.rowCount() - 1; row >= 0; --row) {
        const QString text = model.index(row).data().toString();
        // A row twice over stays once.
        if (!wanted.contains(text) || model.stringList().indexOf(text) != row)
            model.removeRows(row, 1);
    }
    for (int row = 0; row < rows.size(); ++row) {
        if (row < model.rowCount() && model.index(row).data().toString() == rows.at(row))
            continue;
        const int at = static_cast<int>(model.stringList().indexOf(rows.at(row), row));
        if (at > row) {
            // Kept, but out of the order asked for: moved, not reset.
            model.moveRows({}, at, 1, {}, row);
            continue;
        }
        model.insertRows(row, 1);
        model.setData(model.index(row), rows.at(row));
    }
}
