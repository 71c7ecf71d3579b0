// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

class QStringListModel;

// Makes `model` hold `rows`, both in one sort order, by removing the rows that went and
// inserting those that came, never by a reset: a view on it keeps its highlighted row and its
// scroll position while entries come and go.
void ChangeRowsInPlace(QStringListModel& model, const QStringList& rows);
