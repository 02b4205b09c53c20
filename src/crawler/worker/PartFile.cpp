#include "crawler/worker/PartFile.h"

#include "crawler/worker/PartFileSweep.h"
#include "crawler/worker/SystemCalls.h"

#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

QString randomPart() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString text(6, Qt::Uninitialized);
    for (QChar& c : text)
        c = QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))]);
    return text;
}

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

PartFile::PartFile(QString folder, int mode) : m_folderPath(std::move(folder)), m_mode(mode) {}

PartFile::PartFile(QString root, QStringList below, int mode)
    : m_folderPath(std::move(root)), m_below(std::move(below)), m_mode(mode) {}

PartFile::PartFile(FolderHandle folder, QString folderPath, int mode)
    : m_folderPath(std::move(folderPath)), m_folder(std::move(folder)), m_mode(mode) {}

PartFile::~PartFile() {
    close();
    if (!m_path.isEmpty() && !m_keep) ::unlinkat(m_folder.fd(), m_name.constData(), 0);
    if (!m_path.isEmpty()) PartFileSweep::release(m_path);
}

bool PartFile::create() {
    if (!m_path.isEmpty()) return false;
    if (!m_folder.isOpen()) {
        // The download folder is the user's and opened as its path says; the way below it holds no link.
        m_folder = FolderWalk::open(m_folderPath, m_below, !m_below.isEmpty(), &m_wayFailure);
        for (const QString& part : std::as_const(m_below))
            m_folderPath += u'/' + part;
        m_below.clear();
        if (!m_folder.isOpen()) {
            m_createError = m_wayFailure.error ? m_wayFailure.error : ENOENT;
            m_error = QFileDevice::OpenError;
            m_errorString = m_wayFailure.kind == FolderWalk::Failure::Kind::Link ? m_wayFailure.message()
                                                                                 : systemText(m_createError);
            return false;
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString leaf = PartFileSweep::partFileName(randomPart());
        const QString candidate = m_folderPath + u'/' + leaf;
        const QByteArray native = QFile::encodeName(leaf);
        PartFileSweep::hold(candidate);
        const int fd = ::openat(m_folder.fd(), native.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(m_mode));
        if (fd < 0) {
            PartFileSweep::release(candidate);
            if (errno != EEXIST) {
                m_createError = errno;
                break;
            }
            m_createError = EEXIST;
            continue;
        }
        // Another process's sweep leaves a file alone while someone holds its lock. Between the making
        // and the lock such a sweep may have taken the file: locked by it (and about to go), or gone
        // already. Then another name is tried. A file system that keeps no locks leaves the file
        // unlocked: only another process's sweep could take it, and then its rename fails its row.
        struct stat mine {
        }, named{};
        const bool locked = SystemCalls::flock.load(std::memory_order_relaxed)(fd, LOCK_EX | LOCK_NB) == 0;
        if ((locked || errno != EWOULDBLOCK) && ::fstat(fd, &mine) == 0 &&
            ::fstatat(m_folder.fd(), native.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
            m_fd = fd;
            m_path = candidate;
            m_name = native;
            return true;
        }
        ::close(fd);
        PartFileSweep::release(candidate);
        m_createError = EEXIST;
    }
    m_error = QFileDevice::OpenError;
    m_errorString = systemText(m_createError);
    return false;
}

qint64 PartFile::write(const QByteArray& bytes) {
    if (m_fd < 0) return -1;
    const char* data = bytes.constData();
    const qint64 length = bytes.size();
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::write(m_fd, data + done, size_t(length - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            m_error = QFileDevice::WriteError;
            m_errorString = systemText(errno);
            return done > 0 ? done : -1;
        }
        done += n;
    }
    m_written += done;
    return done;
}

bool PartFile::setModificationTime(const QDateTime& time) {
    if (m_fd < 0 || !time.isValid()) return false;
    const qint64 ms = time.toMSecsSinceEpoch();
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    times[1].tv_nsec = long(((ms % 1000) + 1000) % 1000) * 1000000L;
    return ::futimens(m_fd, times) == 0;
}

bool PartFile::renameTo(const QString& name, bool replace) {
    if (m_fd < 0) {
        m_renameError = EBADF;
        return false;
    }
    const QByteArray to = QFile::encodeName(name);
    // Renamed while still open: its lock keeps every sweep off it until it has its real name.
    int error = 0;
    if (!replace)
        error = FolderWalk::renameKeeping(m_folder, m_name, to);
    else if (::renameat(m_folder.fd(), m_name.constData(), m_folder.fd(), to.constData()) != 0)
        error = errno;
    if (error != 0) {
        m_renameError = error;
        return false;
    }
    m_keep = true;
    close();
    return true;
}

void PartFile::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
