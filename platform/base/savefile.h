// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QIODevice;

// What kept a save from being made.
enum class SaveFailure {
    // The file could not be made, opened or given its name; it is as it was.
    CannotCreate,
    // `write` failed or the content did not fit.
    WriteFailed,
};

// Writes the file a save dialog chose; a failed save leaves the old content whole. Where nothing
// but the content can change, the file is written beside `path` and renamed into place: a new
// file, or a regular file with one link, owned by the user, writable, in a folder the user can
// write. Any other regular file is written where it is, so that its links, owner and mode stay,
// and only once the room for the whole new content is reserved; on a file system that reserves
// nothing, or whose overwrites take new room, it is not written at all. A symbolic link saves into
// the file it points to. Anything that is not a regular file (a device, a pipe, a socket, a folder)
// is never opened. Returns what failed, or nothing once the file is saved.
std::optional<SaveFailure> SaveFile(const QString& path,
                                    const std::function<bool(QIODevice&)>& write);
