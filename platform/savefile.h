#pragma once

#include <QString>

#include <functional>

class QIODevice;

// Writes a file beside `path` and renames it into place, so that a failed save leaves an existing
// file as it was. Raises "Cannot create file <path>" or, when `write` fails, `writeError`.
void SaveFile(const QString& path, const QString& writeError,
              const std::function<bool(QIODevice&)>& write);
