// SPDX-License-Identifier: MIT
#include "platform/base/savefile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// As many links as the system itself follows before it calls the chain a loop.
constexpr int MaxLinksFollowed = 40;

using Outcome = std::optional<SaveFailure>;
constexpr SaveFailure CannotCreate = SaveFailure::CannotCreate;
constexpr SaveFailure WriteFailed = SaveFailure::WriteFailed;

// The name a chain of symbolic links ends at; no file need be there yet.
QString LinkTarget(const QString& path) {
    QString target = path;
    for (int followed = 0; followed < MaxLinksFollowed; ++followed) {
        const QByteArray native = QFile::encodeName(target);
        struct stat entry {};
        if (::lstat(native.constData(), &entry) != 0 || !S_ISLNK(entry.st_mode))
            return target;
        QByteArray link(PATH_MAX, '\0');
        const ssize_t size = ::readlink(native.constData(), link.data(), link.size());
        if (size < 0)
            return target;
        target = QFileInfo(target).dir().filePath(QFile::decodeName(link.left(size)));
    }
    return target;
}

bool Writable(const QByteArray& native) {
    return ::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) == 0;
}

// Whether a new file renamed over `existing` would differ from it in its content alone: the same
// owner, group and single link, no extended attributes (access lists among them), and nothing the
// user could not have done to the file itself.
bool Replaceable(const QString& target, const struct stat& existing) {
    const QByteArray native = QFile::encodeName(target);
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    struct stat dir {};
    if (::stat(folder.constData(), &dir) != 0)
        return false;
    const gid_t newGroup = (dir.st_mode & S_ISGID) ? dir.st_gid : ::getegid();
    return existing.st_nlink == 1 && existing.st_uid == ::geteuid() &&
           existing.st_gid == newGroup && Writable(native) && Writable(folder) &&
           ::listxattr(native.constData(), nullptr, 0) <= 0;
}

Outcome Replace(const QString& target, const struct stat* existing,
                const std::function<bool(QIODevice&)>& write) {
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return CannotCreate;
    if (existing)
        ::fchmod(file.handle(), existing->st_mode & 07777);
    // commit() alone can report success after a failed flush.
    if (!write(file) || !file.flush())
        return WriteFailed;
    // The new file gets its name only now, and a name the folder refuses fails only here.
    if (!file.commit())
        return file.error() == QFileDevice::RenameError ? CannotCreate : WriteFailed;
    return std::nullopt;
}

// Whether the file system under `fd` writes every overwritten block somewhere new: reserving
// room for a file there does not make sure its overwrite fits.
bool CopiesOnWrite(int fd) {
    constexpr __fsword_t Bcachefs = 0xca451a4e;
    constexpr __fsword_t Zfs = 0x2fc12fc1;
    struct statfs disk {};
    if (::fstatfs(fd, &disk) != 0)
        return true;
    return disk.f_type == BTRFS_SUPER_MAGIC || disk.f_type == Bcachefs || disk.f_type == Zfs;
}

// Makes sure `size` bytes can be written over the file from its start without running out of
// room, changing nothing the file shows: the blocks are reserved and the file may grow that far.
Outcome Reserve(int fd, off_t size) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        rlim_t(size) > limit.rlim_cur)
        return WriteFailed;
    if (size == 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0)
        return std::nullopt;
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)
        return WriteFailed;
    // A file system that reserves nothing cannot promise that the content fits.
    return CannotCreate;
}

Outcome WriteInPlace(const QString& target, const std::function<bool(QIODevice&)>& write) {
    // Non-blocking: a pipe put there since the look would otherwise hold the window.
    const int fd =
        ::open(QFile::encodeName(target).constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return CannotCreate;
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || CopiesOnWrite(fd))
        return CannotCreate;
    // The old content stays until the whole new content is known and has its room; it is then
    // written over the old, and the file cut to its length only after.
    QBuffer content;
    content.open(QIODevice::WriteOnly);
    if (!write(content))
        return WriteFailed;
    const QByteArray& bytes = content.data();
    if (const Outcome reserved = Reserve(fd, bytes.size()))
        return reserved;
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::pwrite(fd, bytes.constData() + done, bytes.size() - done, done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return WriteFailed;
        done += written;
    }
    if (::ftruncate(fd, bytes.size()) != 0)
        return WriteFailed;
    return std::nullopt;
}

} // namespace

std::optional<SaveFailure> SaveFile(const QString& path,
                                    const std::function<bool(QIODevice&)>& write) {
    const QString target = LinkTarget(path);
    struct stat existing {};
    if (::lstat(QFile::encodeName(target).constData(), &existing) != 0)
        return Replace(target, nullptr, write);
    if (!S_ISREG(existing.st_mode))
        return CannotCreate;
    if (Replaceable(target, existing))
        return Replace(target, &existing, write);
    return WriteInPlace(target, write);
}
