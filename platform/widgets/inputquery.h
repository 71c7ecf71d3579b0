// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QAbstractItemModel;

// The stock one-line input dialog: modal and centred on the screen, the field prefilled with
// `value` and all of it selected, at most 255 characters, OK (Enter) and Cancel (Esc).
// On OK `value` becomes the text as typed and the result is true.
//
// While `choices` has rows (their display texts), the field offers them as an editable combo box
// does: Down puts the next one in the field, Alt+Down or the arrow opens the list, and typing
// is as in the plain field, which is what shows while there is nothing to offer. The choices
// may change while the dialog is open; what is typed stays.
bool InputQuery(const QString& caption, const QString& prompt, QString& value,
                const QAbstractItemModel* choices = nullptr);
