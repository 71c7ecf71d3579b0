#pragma once

#include <QString>

// The stock one-line input dialog: modal and centred on the screen, the field prefilled with
// `value` and all of it selected, at most 255 characters, OK (Enter) and Cancel (Esc).
// On OK `value` becomes the text as typed and the result is true.
bool InputQuery(const QString& caption, const QString& prompt, QString& value);
