#pragma once

#include <QString>

#include <functional>

class QIODevice;

// Writes the file a save dialog chose. Where nothing but the content can change, the file is
// written beside `path` and renamed into place, so that a failed save leaves it as it was: a new
// file, or a regular file with one link, owned by the user, writable, in a folder the user can
// write. Any other regular file is emptied and written where it is, so that its links, owner and
// mode stay; a symbolic link saves into the file it points to. Anything that is not a regular
// file (a device, a pipe, a socket, a folder) is never opened. Raises "Cannot create file <path>"
// or, when `write` or the flush fails, `writeError`.
void SaveFile(const QString& path, const QString& writeError,
              const std::function<bool(QIODevice&)>& write);
