// SPDX-License-Identifier: MIT
// Both saves, the board picture and the chat, onto every kind of target a player can choose.
#include <QBuffer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/unit1.h"
#include "platform/widgets/boardimage.h"
#include "support/controls.h"
#include "support/filesizelimit.h"
#include "support/linkedwindows.h"
#include "support/modalwatcher.h"
#include "support/ordinaryuser.h"

namespace {

enum class Save { Board, Chat };
enum class Box { None, CannotCreate, WriteFailed };
// What the chosen name leads to afterwards.
enum class Left { Saved, Old, NoFile, NotAFile };

// Where writing stops in the rows that make it fail half-way.
constexpr qint64 WriteLimit = 1000;
const QByteArray Old("old content");
// Longer than either save writes: none of it may stay after the new bytes.
const QByteArray LongOld(1 << 20, 'o');
// Shorter than the chat's save, but in as many memory pages as all but its last: room for only
// what the file grows by is found in the pages it holds already, not for the whole.
const QByteArray ShorterOld(6000, 'o');

// A folder of the user's for one row, with what the row has to undo.
class Scratch {
public:
    explicit Scratch(const OrdinaryUser& user)
        : user(user) {
        user.own(native(QString()).constData());
    }
    ~Scratch() {
        for (auto undo = undos_.rbegin(); undo != undos_.rend(); ++undo)
            (*undo)();
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    QString path(const QString& name) const {
        return name.isEmpty() ? dir_.path() : dir_.filePath(name);
    }
    QByteArray native(const QString& name) const { return QFile::encodeName(path(name)); }
    void undoLater(std::function<void()> undo) { undos_.push_back(std::move(undo)); }

    // Writes a file of the old content that belongs to the user.
    bool write(const QString& name, mode_t mode = 0644) const {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly) && file.write(old) == old.size() && file.flush() &&
               ::chmod(native(name).constData(), mode) == 0 && user.own(native(name).constData());
    }
    bool makeFolder(const QString& name) const {
        return QDir().mkdir(path(name)) && user.own(native(name).constData());
    }

    const OrdinaryUser& user;
    // What the files the row writes hold before the save.
    QByteArray old = Old;
    // The chosen file as it was before the save, where a row needs to know.
    struct stat before {};

private:
    QTemporaryDir dir_;
    std::vector<std::function<void()>> undos_;
};

// The name to choose; or why the row cannot run on this machine, or what went wrong setting it.
struct Target {
    QString chosen;
    QString skip = {};
    QString failure = {};
};
Target Skip(const QString& why) {
    return {QString(), why, QString()};
}
QString LastError(const char* call) {
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(call),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}
Target Failed(const char* call) {
    return {QString(), QString(), LastError(call)};
}
// What the system may refuse to a test: no reason to fail it.
Target Refused(const char* call) {
    return Skip(QStringLiteral("this system refuses ") + LastError(call));
}

// Sets the scene in the scratch folder; runs as the test itself.
using Make = std::function<Target(Scratch&)>;
// What else must hold on disk afterwards, given the bytes the save writes.
using Check = std::function<void(const Scratch&, const QByteArray& saved)>;

QByteArray Contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(cannot read " + QFile::encodeName(path) + ")";
    return file.readAll();
}

struct stat Entry(const QString& path) {
    struct stat entry {};
    if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
        entry.st_mode = 0;
    return entry;
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// As a player does it: the name typed into the dialog, then a click on its save button.
void TypeAndClickSave(QDialog* dialog, const QString& path) {
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
    if (!name || !save) {
        dialog->reject();
        return;
    }
    name->setText(path);
    QTest::mouseClick(save, Qt::LeftButton);
}

// Puts something to save into the window; returns the bytes the save must write.
QByteArray Fill(TForm1& form, Save save) {
    if (save == Save::Board) {
        form.Image1MouseDown(7 * 14, 9 * 14);
        QBuffer bmp;
        bmp.open(QIODevice::WriteOnly);
        Control<BoardImage>(form, "Image1")->picture().save(&bmp, "BMP");
        return bmp.data();
    }
    // More than a memory page, so that it cannot fit in the one the old file holds.
    QByteArray bytes = QByteArray::fromHex("cff0e8e2e5f20d0a");
    form.HandleReceivedMessage(QByteArray::fromHex("cff0e8e2e5f2"));
    for (const char x : {'x', 'y', 'z'}) {
        form.HandleReceivedMessage(QByteArray(3000, x));
        bytes += QByteArray(3000, x) + "\r\n";
    }
    return bytes;
}

// A file system of the row's own for the chosen file: a small one in memory, full to the last
// byte; one in memory that cannot reserve room for a file ahead of writing it; or one on a disk
// image that writes every overwritten block somewhere new.
enum class Disk { Full, ReservesNothing, CopiesOnWrite };
// What else there is around the chosen file there.
enum class Around { Nothing, SecondLink, ReadOnlyFolder };

// Runs a system tool to its end; what it printed, when it succeeded.
std::optional<QByteArray> Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// A copy-on-write file system on an image beside `name`, mounted at `name`; its path when it
// stands, else why not.
Target DiskImage(Scratch& s, const QString& name) {
    const QStringList sbin{QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
    const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.btrfs"), sbin);
    const QString losetup = QStandardPaths::findExecutable(QStringLiteral("losetup"), sbin);
    if (mkfs.isEmpty() || losetup.isEmpty())
        return Skip(QStringLiteral("a copy-on-write disk needs mkfs.btrfs and losetup"));
    const QString image = s.path(name + QStringLiteral(".img"));
    QFile file(image);
    // A little over the least the tool takes; the file stays sparse.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(128 << 20))
        return Failed("image");
    file.close();
    if (!Run(mkfs, {QStringLiteral("-q"), image}))
        return Failed("mkfs.btrfs");
    const QByteArray device =
        Run(losetup, {QStringLiteral("--find"), QStringLiteral("--show"), image})
            .value_or(QByteArray())
            .trimmed();
    if (device.isEmpty())
        return Refused("losetup");
    const bool mounted =
        ::mount(device.constData(), s.native(name).constData(), "btrfs", 0, nullptr) == 0;
    const int error = errno;
    // Let go at once: a mounted device goes by itself when its mount does, even should the test
    // die, as its mount namespace goes with it.
    Run(losetup, {QStringLiteral("--detach"), QString::fromLocal8Bit(device)});
    errno = error;
    if (!mounted)
        return Refused("mount");
    s.undoLater([where = s.native(name)] { ::umount2(where.constData(), 0); });
    return {s.path(name)};
}

// The file system mounted at "disk" in the scratch folder, the chosen file "saved" in it; only
// this thread sees it, and it goes with the row.
Target OnDisk(Scratch& s, Disk disk, Around around) {
    if (!OrdinaryUser::TestIsRoot())
        return Skip(QStringLiteral("mounting a file system needs root"));
    // A mount namespace of this thread's own, whose mounts reach no one else; else the call that
    // failed, with its reason.
    static const QString ownMounts = [] {
        if (::unshare(CLONE_NEWNS) != 0)
            return Refused("unshare(CLONE_NEWNS)").skip;
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return Refused("mount(MS_PRIVATE) on /").skip;
        return QString();
    }();
    if (!ownMounts.isEmpty())
        return Skip(ownMounts);
    const QString name = QStringLiteral("disk");
    if (!QDir().mkdir(s.path(name)))
        return Failed("mkdir");
    const bool full = disk == Disk::Full;
    if (disk == Disk::CopiesOnWrite) {
        const Target image = DiskImage(s, name);
        if (image.chosen.isEmpty())
            return image;
    } else {
        if (::mount("tavlinor-disk", s.native(name).constData(), full ? "tmpfs" : "ramfs", 0,
                    full ? "size=64k" : nullptr) != 0)
            return Refused("mount");
        s.undoLater([where = s.native(name)] { ::umount2(where.constData(), MNT_DETACH); });
    }
    if (::chmod(s.native(name).constData(), 0755) != 0 || !s.user.own(s.native(name).constData()))
        return Failed("chown");
    const QString saved = name + QStringLiteral("/saved");
    if (!s.write(saved))
        return Failed("write");
    if (around == Around::SecondLink &&
        ::link(s.native(saved).constData(),
               s.native(name + QStringLiteral("/other")).constData()) != 0)
        return Failed("link");
    if (full) {
        QFile filler(s.path(name + QStringLiteral("/filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return Failed("filler");
        const QByteArray block(4096, 'f');
        while (filler.write(block) > 0) {
        }
    }
    // Unmounting takes the folder's mode with it.
    if (around == Around::ReadOnlyFolder && ::chmod(s.native(name).constData(), 0555) != 0)
        return Failed("chmod");
    s.before = Entry(s.path(saved));
    return {s.path(saved)};
}

} // namespace

Q_DECLARE_METATYPE(Make)
Q_DECLARE_METATYPE(Check)

class TestSaving : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void targets_data();
    void targets();

private:
    std::unique_ptr<ModalWatcher> watcher_;
    OrdinaryUser user_;
};

void TestSaving::init() {
    watcher_ = std::make_unique<ModalWatcher>();
}

void TestSaving::cleanup() {
    watcher_.reset();
}

void TestSaving::targets_data() {
    QTest::addColumn<int>("save");
    QTest::addColumn<Make>("make");
    QTest::addColumn<qint64>("limit"); // bytes a file may grow to while saving; 0: no limit
    QTest::addColumn<int>("box");
    QTest::addColumn<int>("left");
    QTest::addColumn<Check>("check");
    // Saved by root itself rather than an ordinary user: what root could break, it must not.
    QTest::addColumn<bool>("asRoot");

    const auto file = [](const char* name, mode_t mode = 0644) {
        return [=](Scratch& s) -> Target {
            if (!s.write(QString::fromLatin1(name), mode))
                return Failed("write");
            s.before = Entry(s.path(QString::fromLatin1(name)));
            return {s.path(QString::fromLatin1(name))};
        };
    };
    const auto linked = [](Scratch& s) -> Target {
        if (!s.write(QStringLiteral("saved")) ||
            ::link(s.native(QStringLiteral("saved")).constData(),
                   s.native(QStringLiteral("other")).constData()) != 0)
            return Failed("link");
        s.before = Entry(s.path(QStringLiteral("saved")));
        return {s.path(QStringLiteral("saved"))};
    };
    const auto inReadOnlyFolder = [](Scratch& s) -> Target {
        if (!s.write(QStringLiteral("saved")) ||
            ::chmod(s.native(QString()).constData(), 0555) != 0)
            return Failed("chmod");
        s.undoLater([&s] { ::chmod(s.native(QString()).constData(), 0755); });
        s.before = Entry(s.path(QStringLiteral("saved")));
        return {s.path(QStringLiteral("saved"))};
    };
    const auto ofAnotherOwner = [](Scratch& s) -> Target {
        if (!OrdinaryUser::TestIsRoot())
            return Skip(QStringLiteral("only root can give a file to someone else"));
        QFile other(s.path(QStringLiteral("saved")));
        if (!other.open(QIODevice::WriteOnly) || other.write(s.old) != s.old.size() ||
            ::chmod(s.native(QStringLiteral("saved")).constData(), 0666) != 0)
            return Failed("write");
        s.before = Entry(s.path(QStringLiteral("saved")));
        return {s.path(QStringLiteral("saved"))};
    };
    const auto holding = [](const QByteArray& old, Make make) {
        return [old, make](Scratch& s) {
            s.old = old;
            return make(s);
        };
    };
    const auto longer = [=](Make make) {
        return holding(LongOld, make);
    };
    const auto onDisk = [](Disk disk, Around around) {
        return [=](Scratch& s) {
            return OnDisk(s, disk, around);
        };
    };
    const auto diskHolds = [](QStringList names) {
        return [names](const Scratch& s, const QByteArray&) {
            QCOMPARE(Entries(s.path(QStringLiteral("disk"))), names);
        };
    };
    const auto only = [](QStringList names) {
        return [names](const Scratch& s, const QByteArray&) {
            QCOMPARE(Entries(s.path(QString())), names);
        };
    };
    const auto sameFile = [](const QStringList& names, mode_t mode) {
        return [=](const Scratch& s, const QByteArray&) {
            const struct stat now = Entry(s.path(QStringLiteral("saved")));
            QCOMPARE(now.st_mode & 07777, mode);
            QCOMPARE(now.st_ino, s.before.st_ino);
            QCOMPARE(now.st_uid, s.before.st_uid);
            QCOMPARE(Entries(s.path(QString())), names);
        };
    };
    // Both names in `folder` are still one file, and hold the same.
    const auto stillLinked = [](const char* folder) {
        return [=](const Scratch& s, const QByteArray&) {
            const QString saved = s.path(QString::fromLatin1(folder) + QStringLiteral("saved"));
            const QString other = s.path(QString::fromLatin1(folder) + QStringLiteral("other"));
            QCOMPARE(Entry(saved).st_ino, s.before.st_ino);
            QCOMPARE(Entry(other).st_ino, s.before.st_ino);
            QCOMPARE(Entry(saved).st_nlink, nlink_t(2));
            QCOMPARE(Contents(other), Contents(saved));
        };
    };
    const auto linkedOnDisk = [=](QStringList names) {
        return [=](const Scratch& s, const QByteArray& saved) {
            stillLinked("disk/")(s, saved);
            if (QTest::currentTestFailed())
                return;
            diskHolds(names)(s, saved);
        };
    };
    const auto notRegular = [](const char* name, mode_t type) {
        return [=](const Scratch& s, const QByteArray&) {
            QCOMPARE(Entry(s.path(QString::fromLatin1(name))).st_mode & S_IFMT, type);
            QCOMPARE(Entries(s.path(QString())), QStringList{QString::fromLatin1(name)});
        };
    };
    const auto symlinkTo = [](bool targetThere) {
        return [=](Scratch& s) -> Target {
            if ((targetThere && !s.write(QStringLiteral("real"))) ||
                ::symlink("real", s.native(QStringLiteral("link")).constData()) != 0 ||
                !s.user.own(s.native(QStringLiteral("link")).constData()))
                return Failed("symlink");
            return {s.path(QStringLiteral("link"))};
        };
    };
    const auto stillLink = [](const Scratch& s, const QByteArray& saved) {
        QCOMPARE(Entry(s.path(QStringLiteral("link"))).st_mode & S_IFMT, mode_t(S_IFLNK));
        QCOMPARE(QFile::symLinkTarget(s.path(QStringLiteral("link"))),
                 s.path(QStringLiteral("real")));
        QCOMPARE(Contents(s.path(QStringLiteral("real"))), saved);
        QCOMPARE(Entries(s.path(QString())), (QStringList{"link", "real"}));
    };

    struct Row {
        const char* name;
        Make make;
        qint64 limit;
        Box box;
        Left left;
        Check check;
        bool asRoot = false;
    };
    const Row rows[] = {
        {"new file", [](Scratch& s) -> Target { return {s.path(QStringLiteral("saved"))}; }, 0,
         Box::None, Left::Saved, only({"saved"})},
        {"existing file", file("saved", 0640), 0, Box::None, Left::Saved,
         [](const Scratch& s, const QByteArray&) {
             QCOMPARE(Entry(s.path(QStringLiteral("saved"))).st_mode & 07777, mode_t(0640));
             QCOMPARE(Entries(s.path(QString())), QStringList{"saved"});
         }},
        {"read-only file in a writable folder", file("saved", 0444), 0, Box::CannotCreate,
         Left::Old, sameFile({"saved"}, 0444)},
        {"writable file in a read-only folder", inReadOnlyFolder, 0, Box::None, Left::Saved,
         sameFile({"saved"}, 0644)},
        {"second hard link", linked, 0, Box::None, Left::Saved, stillLinked("")},
        {"file of another owner", ofAnotherOwner, 0, Box::None, Left::Saved,
         sameFile({"saved"}, 0666)},
        // Written where it is, a file must not keep the end of its old content.
        {"writable file in a read-only folder, longer before", longer(inReadOnlyFolder), 0,
         Box::None, Left::Saved, sameFile({"saved"}, 0644)},
        {"second hard link, longer before", longer(linked), 0, Box::None, Left::Saved,
         stillLinked("")},
        {"file of another owner, longer before", longer(ofAnotherOwner), 0, Box::None, Left::Saved,
         sameFile({"saved"}, 0666)},
        {"symbolic link to a file", symlinkTo(true), 0, Box::None, Left::Saved, stillLink},
        {"symbolic link to no file yet", symlinkTo(false), 0, Box::None, Left::Saved, stillLink},
        {"device node",
         [](Scratch& s) -> Target {
             if (!OrdinaryUser::TestIsRoot())
                 return Skip(QStringLiteral("mknod needs root"));
             // The numbers of /dev/null.
             if (::mknod(s.native(QStringLiteral("null")).constData(), S_IFCHR | 0666,
                         ::makedev(1, 3)) != 0)
                 return Refused("mknod");
             return {s.path(QStringLiteral("null"))};
         },
         0, Box::CannotCreate, Left::NotAFile,
         [](const Scratch& s, const QByteArray&) {
             const struct stat node = Entry(s.path(QStringLiteral("null")));
             QCOMPARE(node.st_mode & S_IFMT, mode_t(S_IFCHR));
             QCOMPARE(node.st_rdev, ::makedev(1, 3));
             QCOMPARE(Entries(s.path(QString())), QStringList{"null"});
         },
         true},
        {"pipe",
         [](Scratch& s) -> Target {
             if (::mkfifo(s.native(QStringLiteral("pipe")).constData(), 0666) != 0 ||
                 !s.user.own(s.native(QStringLiteral("pipe")).constData()))
                 return Failed("mkfifo");
             return {s.path(QStringLiteral("pipe"))};
         },
         0, Box::CannotCreate, Left::NotAFile, notRegular("pipe", S_IFIFO)},
        {"socket",
         [](Scratch& s) -> Target {
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const QByteArray name = s.native(QStringLiteral("socket"));
             std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             const bool bound =
                 fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             if (fd >= 0)
                 ::close(fd);
             if (!bound || !s.user.own(name.constData()))
                 return Failed("bind");
             return {s.path(QStringLiteral("socket"))};
         },
         0, Box::CannotCreate, Left::NotAFile, notRegular("socket", S_IFSOCK)},
        // The dialog opens a folder that is chosen, as file dialogs do; nothing is saved.
        {"folder",
         [](Scratch& s) -> Target {
             if (!s.makeFolder(QStringLiteral("folder")))
                 return Failed("mkdir");
             return {s.path(QStringLiteral("folder"))};
         },
         0, Box::None, Left::NotAFile,
         [](const Scratch& s, const QByteArray&) {
             QVERIFY(QFileInfo(s.path(QStringLiteral("folder"))).isDir());
             QCOMPARE(Entries(s.path(QStringLiteral("folder"))), QStringList());
         }},
        {"name over 255 bytes",
         [](Scratch& s) -> Target { return {s.path(QString(256, QLatin1Char('n')))}; }, 0,
         Box::CannotCreate, Left::NoFile, only({})},
        {"full disk", onDisk(Disk::Full, Around::Nothing), 0, Box::WriteFailed, Left::Old,
         diskHolds({"filler", "saved"})},
        // Written where it is, a file must not be emptied before its new content is sure to fit.
        {"full disk, second hard link", onDisk(Disk::Full, Around::SecondLink), 0, Box::WriteFailed,
         Left::Old, linkedOnDisk({"filler", "other", "saved"})},
        {"full disk, second hard link, shorter before",
         holding(ShorterOld, onDisk(Disk::Full, Around::SecondLink)), 0, Box::WriteFailed,
         Left::Old, linkedOnDisk({"filler", "other", "saved"})},
        {"full disk, writable file in a read-only folder",
         onDisk(Disk::Full, Around::ReadOnlyFolder), 0, Box::WriteFailed, Left::Old,
         [=](const Scratch& s, const QByteArray& saved) {
             QCOMPARE(Entry(s.path(QStringLiteral("disk/saved"))).st_ino, s.before.st_ino);
             diskHolds({"filler", "saved"})(s, saved);
         }},
        // Where room cannot be made sure of, a file is written only where a new one replaces it.
        {"copy-on-write file system, existing file", onDisk(Disk::CopiesOnWrite, Around::Nothing),
         0, Box::None, Left::Saved, diskHolds({"saved"})},
        {"copy-on-write file system, second hard link",
         onDisk(Disk::CopiesOnWrite, Around::SecondLink), 0, Box::CannotCreate, Left::Old,
         linkedOnDisk({"other", "saved"})},
        {"file system that reserves nothing, existing file",
         onDisk(Disk::ReservesNothing, Around::Nothing), 0, Box::None, Left::Saved,
         diskHolds({"saved"})},
        {"file system that reserves nothing, second hard link",
         onDisk(Disk::ReservesNothing, Around::SecondLink), 0, Box::CannotCreate, Left::Old,
         linkedOnDisk({"other", "saved"})},
        {"write failure half-way", file("saved"), WriteLimit, Box::WriteFailed, Left::Old,
         only({"saved"})},
        // Written where it is, a file the limit would cut is not touched.
        {"past the file size limit, second hard link", linked, WriteLimit, Box::WriteFailed,
         Left::Old, stillLinked("")},
    };
    for (const Save save : {Save::Board, Save::Chat})
        for (const Row& row : rows)
            QTest::newRow(QStringLiteral("%1: %2")
                              .arg(QString::fromLatin1(save == Save::Board ? "board" : "chat"),
                                   QString::fromLatin1(row.name))
                              .toUtf8()
                              .constData())
                << int(save) << row.make << row.limit << int(row.box) << int(row.left) << row.check
                << row.asRoot;
}

void TestSaving::targets() {
    QFETCH(int, save);
    QFETCH(Make, make);
    QFETCH(qint64, limit);
    QFETCH(int, box);
    QFETCH(int, left);
    QFETCH(Check, check);
    QFETCH(bool, asRoot);

    Scratch scratch(user_);
    const Target target = make(scratch);
    if (!target.skip.isEmpty()) {
        // Under CI every row must run: a machine that cannot run one fails it.
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL(qPrintable(QStringLiteral("cannot run under CI: ") + target.skip));
        QSKIP(qPrintable(target.skip));
    }
    QVERIFY2(target.failure.isEmpty(), qPrintable(target.failure));
    const QString chosen = target.chosen;
    const auto form = TestWindow();
    const QByteArray saved = Fill(*form, Save(save));
    QVERIFY(saved.size() > WriteLimit);

    watcher_->onNextDialog([chosen](QDialog* d) { TypeAndClickSave(d, chosen); });
    {
        std::optional<OrdinaryUser::Acting> acting;
        if (!asRoot)
            acting.emplace(user_);
        QVERIFY2(!acting || acting->ok(), "could not act as an ordinary user");
        std::optional<FileSizeLimit> fileSize;
        if (limit > 0)
            fileSize.emplace(limit);
        Control<QPushButton>(*form, Save(save) == Save::Board ? "Button8" : "Button6")->click();
    }

    QStringList boxes;
    if (Box(box) == Box::CannotCreate)
        boxes << QStringLiteral("Cannot create file %1.").arg(chosen);
    else if (Box(box) == Box::WriteFailed)
        boxes << (Save(save) == Save::Board ? QStringLiteral("Stream write error.")
                                            : QStringLiteral("Failed to Save Stream."));
    QCOMPARE(watcher_->texts(), boxes);
    for (const ModalWatcher::Box& shown : watcher_->boxes)
        QCOMPARE(shown.icon, QMessageBox::Critical);

    const struct stat entry = Entry(chosen);
    switch (Left(left)) {
    case Left::Saved:
        QCOMPARE(Contents(chosen), saved);
        break;
    case Left::Old:
        QCOMPARE(Contents(chosen), scratch.old);
        break;
    case Left::NoFile:
        QCOMPARE(entry.st_mode, mode_t(0));
        break;
    case Left::NotAFile:
        QVERIFY(entry.st_mode != 0 && !S_ISREG(entry.st_mode));
        break;
    }
    check(scratch, saved);
}

QTEST_MAIN(TestSaving)
#include "tst_saving.moc"
