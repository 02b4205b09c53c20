#include "crawler/worker/PartFile.h"

#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

QString randomPart() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString text(6, Qt::Uninitialized);
    for (QChar& c : text)
        c = QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))]);
    return text;
}

} // namespace

PartFile::PartFile(QString folder) : m_folder(std::move(folder)) {}

PartFile::~PartFile() {
    if (m_path.isEmpty() || m_keep) return;
    close();
    ::unlink(QFile::encodeName(m_path).constData());
}

bool PartFile::create() {
    if (!m_path.isEmpty()) return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = m_folder + QStringLiteral("/.harvelon-") + randomPart() + QStringLiteral(".part");
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            m_createError = errno;
            setErrorString(QString::fromLocal8Bit(std::strerror(m_createError)));
            return false;
        }
        if (!QFile::open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            ::unlink(QFile::encodeName(candidate).constData());
            return false;
        }
        m_path = candidate;
        return true;
    }
    m_createError = EEXIST;
    setErrorString(QString::fromLocal8Bit(std::strerror(EEXIST)));
    return false;
}
