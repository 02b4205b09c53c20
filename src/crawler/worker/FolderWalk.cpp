#include "crawler/worker/FolderWalk.h"

#include "crawler/worker/SystemCalls.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

FolderHandle::~FolderHandle() {
    if (m_fd >= 0) ::close(m_fd);
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

FolderHandle FolderHandle::duplicate() const {
    return FolderHandle(m_fd < 0 ? -1 : ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0));
}

bool FolderHandle::sameFolderAs(const FolderHandle& other) const {
    struct stat a {
    }, b{};
    return m_fd >= 0 && other.m_fd >= 0 && ::fstat(m_fd, &a) == 0 && ::fstat(other.m_fd, &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

namespace FolderWalk {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool fail(Failure* failure, Failure::Kind kind, int error, const QString& path) {
    if (failure) *failure = {kind, error, path};
    return false;
}

// The folder name below parent, opened without following a link (made first where missing and make).
FolderHandle step(const FolderHandle& parent, const QString& name, const QString& path, bool make,
                  Failure* failure) {
    // One name of one folder: nothing that would lead elsewhere.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/')) {
        fail(failure, Failure::Kind::Blocked, EINVAL, path);
        return {};
    }
    const QByteArray native = QFile::encodeName(name);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::openat(parent.fd(), native.constData(), kFolderFlags);
        if (fd >= 0) return FolderHandle(fd);
        const int error = errno;
        struct stat st {};
        const bool there = ::fstatat(parent.fd(), native.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (there && S_ISLNK(st.st_mode)) {
            fail(failure, Failure::Kind::Link, ELOOP, path);
            return {};
        }
        // Missing when opened, there when looked at: made by another save meanwhile, and opened as found
        // (what is no folder fails there).
        if (there && error == ENOENT) continue;
        if (there || error != ENOENT) {
            fail(failure, Failure::Kind::Blocked, error, path);
            return {};
        }
        if (!make) {
            fail(failure, Failure::Kind::Missing, ENOENT, path);
            return {};
        }
        // Made by another save meanwhile: opened as found.
        if (::mkdirat(parent.fd(), native.constData(), 0777) != 0 && errno != EEXIST) {
            fail(failure, Failure::Kind::Blocked, errno, path);
            return {};
        }
    }
    fail(failure, Failure::Kind::Blocked, ENOENT, path);
    return {};
}

} // namespace

QString Failure::message() const {
    switch (kind) {
    case Kind::Link:
        return QStringLiteral("A folder of the way is a link: nothing is written through it");
    case Kind::RootMade:
        return QStringLiteral("Cannot create the download folder");
    case Kind::Missing:
        return QString::fromLocal8Bit(std::strerror(ENOENT));
    case Kind::None:
    case Kind::Blocked:
        break;
    }
    return QStringLiteral("Cannot create the folder");
}

FolderHandle open(const QString& root, const QStringList& below, bool make, Failure* failure) {
    const QByteArray native = QFile::encodeName(root);
    FolderHandle folder(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen()) {
        const int error = errno;
        struct stat st {};
        // A link leading nowhere (or anything else) in its place is not replaced.
        if (error != ENOENT || !make || ::lstat(native.constData(), &st) == 0 ||
            ::mkdir(native.constData(), 0777) != 0) {
            fail(failure, make ? Failure::Kind::RootMade : Failure::Kind::Missing, error, root);
            return {};
        }
        folder = FolderHandle(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.isOpen()) {
            fail(failure, Failure::Kind::RootMade, errno, root);
            return {};
        }
    }
    return below.isEmpty() ? std::move(folder) : walk(folder, root, below, make, failure);
}

FolderHandle walk(const FolderHandle& from, const QString& fromPath, const QStringList& below, bool make,
                  Failure* failure) {
    if (below.isEmpty()) return from.duplicate();
    FolderHandle folder;
    QString path = fromPath;
    for (const QString& name : below) {
        path += u'/' + name;
        folder = step(folder.isOpen() ? folder : from, name, path, make, failure);
        if (!folder.isOpen()) return {};
    }
    return folder;
}

QString pathOf(const FolderHandle& folder) {
    // The kernel names what the handle holds; without /proc the path is worked out from the top.
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", folder.fd());
    char target[PATH_MAX + 1];
    const ssize_t length = ::readlink(link, target, PATH_MAX);
    if (length > 0 && target[0] == '/') return QFile::decodeName(QByteArray(target, length));
    return {};
}

FolderHandle openCanonical(const QString& folder, Failure* failure) {
    if (!folder.startsWith(u'/')) {
        fail(failure, Failure::Kind::Missing, ENOENT, folder);
        return {};
    }
    const QStringList below = folder.split(u'/', Qt::SkipEmptyParts);
    FolderHandle handle(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QString path;
    for (const QString& name : below) {
        path += u'/' + name;
        handle = step(handle, name, path, false, failure);
        if (!handle.isOpen()) return {};
    }
    return handle;
}

int lookAt(const FolderHandle& folder, const QByteArray& name, struct stat* st) {
    struct stat own {};
    const SystemCalls::StatAt statAt = SystemCalls::statAt.load(std::memory_order_relaxed);
    return statAt(folder.fd(), name.constData(), st ? st : &own, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether name in folder is still the file reserved.
bool stillReserved(const FolderHandle& folder, const QByteArray& name, const struct stat& reserved) {
    struct stat now {};
    return ::fstatat(folder.fd(), name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           sameFile(now, reserved);
}

} // namespace

int renameKeeping(const FolderHandle& folder, const QByteArray& from, const QByteArray& to) {
    const int dir = folder.fd();
    const SystemCalls::RenameAt2 renameAt2 = SystemCalls::renameAt2.load(std::memory_order_relaxed);
    if (renameAt2(dir, from.constData(), dir, to.constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    // A second name for the file fails as the rename would where the name is taken.
    const SystemCalls::LinkAt linkAt = SystemCalls::linkAt.load(std::memory_order_relaxed);
    if (linkAt(dir, from.constData(), dir, to.constData(), 0) == 0) {
        ::unlinkat(dir, from.constData(), 0);
        return 0;
    }
    if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    // Neither (some network and user-space file systems): the name is reserved by an empty file of the
    // crawl's own, made only where no name is, and the rename replaces that file alone.
    const int fd = ::openat(dir, to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    struct stat reserved {};
    const int unknown = ::fstat(fd, &reserved) == 0 ? 0 : errno;
    ::close(fd);
    if (unknown) {
        ::unlinkat(dir, to.constData(), 0);
        return unknown;
    }
    // Put in its place meanwhile by someone else: theirs, and taken.
    if (!stillReserved(folder, to, reserved)) return EEXIST;
    if (::renameat(dir, from.constData(), dir, to.constData()) == 0) return 0;
    const int error = errno;
    if (stillReserved(folder, to, reserved)) ::unlinkat(dir, to.constData(), 0);
    return error;
}

} // namespace FolderWalk
