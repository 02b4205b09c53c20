#pragma once
// A file written beside its target under a hidden random name and renamed over it once whole, so a
// crash or a full disk never leaves a half file under the real name. It is made as any plainly created
// file is (read/write for all, less the process's umask): once renamed it needs no permissions set.
// Unless kept, it is removed when it goes.
#include <QFile>
#include <QString>

class PartFile : public QFile {
public:
    // The file is made in folder when opened.
    explicit PartFile(QString folder);
    ~PartFile() override;

    // Makes the file under a name no other file has and opens it for reading and writing.
    bool create();
    // The file's path once opened; empty before.
    const QString& path() const { return m_path; }
    // The system's error number of a failed create.
    int createError() const { return m_createError; }
    // Kept: it has been renamed into place, or belongs to someone else now.
    void keep() { m_keep = true; }

private:
    QString m_folder;
    QString m_path;
    bool m_keep = false;
    int m_createError = 0;
};
