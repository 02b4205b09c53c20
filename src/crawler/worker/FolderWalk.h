#pragma once
// The way from the download folder to the folder a file goes into, taken one folder at a time without
// following a link: each folder is opened relative to the one above it, so a folder swapped for a link
// (by another program, at any moment) is met as a link and never led through. Whatever is made, written,
// renamed or removed there is done relative to the open folder, never by its path again.
//
// The download folder itself is the user's choice and is opened as its path says (a link the user put on
// the way to it is theirs); everything below it is the crawl's and holds no link. Every call looks at the
// disk: run them off the window's thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include <utility>

// An open folder (a file descriptor), closed when it goes.
class FolderHandle {
public:
    FolderHandle() = default;
    explicit FolderHandle(int fd) : m_fd(fd) {}
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // Lets the descriptor go without closing it (its new owner closes it).
    void release() { m_fd = -1; }
    // Another handle on the same folder.
    FolderHandle duplicate() const;
    // Whether both name the same folder on the disk.
    bool sameFolderAs(const FolderHandle& other) const;

private:
    int m_fd = -1;
};

namespace FolderWalk {

// Why a walk stopped.
struct Failure {
    enum class Kind {
        None,
        Link,     // a folder of the way is a link
        Blocked,  // something that is no folder lies on the way, or a folder could not be made
        Missing,  // a folder of the way is not there (and was not to be made)
        RootMade, // the download folder could not be made
    };
    Kind kind = Kind::None;
    int error = 0;
    QString path; // the folder the walk stopped at
    // As the row and the error log show it.
    QString message() const;
};

// The download folder (made, one level, where missing and make), then each of below in turn, opened
// without following a link and made where missing when make. Not open: failure says why.
FolderHandle open(const QString& root, const QStringList& below, bool make, Failure* failure);
// Each of below in turn from the open folder from (whose path is fromPath), as open does.
FolderHandle walk(const FolderHandle& from, const QString& fromPath, const QStringList& below, bool make,
                  Failure* failure);
// The absolute path of the folder the handle holds, as the system names it now (no link on it); empty
// where the system cannot tell.
QString pathOf(const FolderHandle& folder);
// An absolute path whose every folder must be a real one (a path the crawl wrote, made from the download
// folder's canonical path), walked from the top without following a link.
FolderHandle openCanonical(const QString& folder, Failure* failure);

// What lies at name in folder, the name itself (a link is not followed): 0 when it is there, else the
// system's error number. st may be null.
int lookAt(const FolderHandle& folder, const QByteArray& name, struct stat* st);

// Renames from to to, both in folder, without replacing a file: a name taken at that very moment stays as
// it is (EEXIST). Where the file system cannot rename so, from is linked under to (which fails the same
// way) and then removed; where it makes no links either, to is reserved by an empty file made only where
// no name is (failing the same way), and from is renamed over that file while it is still the one made.
// 0, or the system's error number.
int renameKeeping(const FolderHandle& folder, const QByteArray& from, const QByteArray& to);

} // namespace FolderWalk
