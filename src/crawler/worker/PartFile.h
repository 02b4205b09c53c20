#pragma once
// A file written beside its target under a hidden random name and renamed over it once whole, so a
// crash or a full disk never leaves a half file under the real name. It is made as any plainly created
// file is (read/write for all, less the process's umask): once renamed it needs no permissions set. A
// body spooled only for a log is made readable by the user alone instead. From before it is made until
// it goes the file is held (PartFileSweep), so no sweep of left-over files takes it.
// Bytes go straight to the system as they are written, so the file holds all of them at any time; the
// size is counted rather than asked of the disk. Unless kept, the file is removed when it goes.
#include <QDateTime>
#include <QFileDevice>
#include <QIODevice>
#include <QString>

class PartFile : public QIODevice {
public:
    // The file is made in folder when created, with mode (less the umask).
    explicit PartFile(QString folder, int mode = 0666);
    ~PartFile() override;

    // Makes the file under a name no other file has and opens it for writing.
    bool create();
    // The file's path once created; empty before.
    const QString& path() const { return m_path; }
    // The system's error number of a failed create.
    int createError() const { return m_createError; }
    // What went wrong last, as a file device tells it.
    QFileDevice::FileError error() const { return m_error; }
    // Kept: it has been renamed into place, or belongs to someone else now.
    void keep() { m_keep = true; }
    // Nothing is held back: every write has reached the system when it returns.
    bool flush() const { return isOpen() && m_error == QFileDevice::NoError; }
    // Dates the file's last modification.
    bool setModificationTime(const QDateTime& time);

    qint64 size() const override { return m_written; }
    void close() override;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override;

private:
    QString m_folder;
    int m_mode = 0666;
    QString m_path;
    int m_fd = -1;
    qint64 m_written = 0;
    bool m_keep = false;
    int m_createError = 0;
    QFileDevice::FileError m_error = QFileDevice::NoError;
};
