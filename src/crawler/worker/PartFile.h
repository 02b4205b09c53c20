#pragma once
// A file written beside its target under a hidden random name and renamed over it once whole, so a
// crash or a full disk never leaves a half file under the real name. It is made as any plainly created
// file is (read/write for all, less the process's umask): once renamed it needs no permissions set. A
// body spooled only for a log is made readable by the user alone instead. From before it is made until
// it goes the file is held (PartFileSweep), so no sweep of left-over files takes it.
// Bytes go straight to the system as they are written, so the file holds all of them at any time; the
// size is counted rather than asked of the disk. Unless kept, the file is removed when it goes.
//
// A plain owner of a file descriptor, not a device: it may be made on one thread, written on another and
// dropped on a third (a streamed body is written on a network thread, renamed on the disk thread and,
// when given up, removed on the disk thread). Whoever holds it uses it alone. A reader that wants a device
// opens a QFile on path() on its own thread.
//
// Its folder is held open from its making (FolderWalk): it is made, renamed and removed relative to that
// folder, never through a path that a link swapped in meanwhile could lead elsewhere.
#include "crawler/worker/FolderWalk.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileDevice>
#include <QString>
#include <QStringList>

class PartFile {
public:
    // The file is made in folder when created, with mode (less the umask).
    explicit PartFile(QString folder, int mode = 0666);
    // The file is made in the folder below root that below names, each folder of the way walked without
    // following a link and made where missing (see FolderWalk::open).
    PartFile(QString root, QStringList below, int mode);
    // The file is made in an open folder, whose path is folderPath.
    PartFile(FolderHandle folder, QString folderPath, int mode = 0666);
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Makes the file under a name no other file has and opens it for writing.
    bool create();
    // The file's path once created; empty before.
    const QString& path() const { return m_path; }
    // The system's error number of a failed create, and where the way to the folder stopped if it did.
    int createError() const { return m_createError; }
    const FolderWalk::Failure& wayFailure() const { return m_wayFailure; }
    // The folder the file is in, open since it was made.
    const FolderHandle& folder() const { return m_folder; }
    // The file's own name in its folder.
    const QByteArray& name() const { return m_name; }
    bool isOpen() const { return m_fd >= 0; }
    // Writes all of data; the bytes written (fewer only when the system refused the rest), -1 when none.
    qint64 write(const QByteArray& data);
    // What went wrong last, as a file device tells it, and in words.
    QFileDevice::FileError error() const { return m_error; }
    const QString& errorString() const { return m_errorString; }
    // Kept: it has been renamed into place, or belongs to someone else now.
    void keep() { m_keep = true; }
    // Renames the open file to name in its own folder, then closes and keeps it. Until then it stays open,
    // and so locked: no sweep, of this process or another, can take it between its last write and its
    // rename (on a file system that keeps no locks, only another process's sweep could, failing the
    // rename). False (the file still open, under its own name) with renameError() set when the system
    // refused. Without replace, a name that is taken by the time of the rename stays as it is (EEXIST),
    // decided by the file system at that very moment (FolderWalk::renameKeeping).
    bool renameTo(const QString& name, bool replace = true);
    int renameError() const { return m_renameError; }
    // Nothing is held back: every write has reached the system when it returns.
    bool flush() const { return isOpen() && m_error == QFileDevice::NoError; }
    // Dates the file's last modification.
    bool setModificationTime(const QDateTime& time);

    qint64 size() const { return m_written; }
    void close();

private:
    QString m_folderPath;
    QStringList m_below; // the way from m_folderPath to the folder, walked when the file is made
    FolderHandle m_folder;
    int m_mode = 0666;
    QString m_path;
    QByteArray m_name;
    FolderWalk::Failure m_wayFailure;
    int m_fd = -1;
    qint64 m_written = 0;
    bool m_keep = false;
    int m_createError = 0;
    int m_renameError = 0;
    QFileDevice::FileError m_error = QFileDevice::NoError;
    QString m_errorString;
};
