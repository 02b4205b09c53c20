#pragma once
// A fresh application object over a sandbox of special folders for each test, with an in-memory
// credential store, so no test sees another's settings or the real user's keyring.

#include "app/core/Main.h"
#include "settings/CredentialStore.h"
#include "settings/SettingsStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <ostream>
#include <sys/resource.h>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// While it lives, writes that would make a file of this process larger than the limit fail, as on a
// full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = m_old;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the folder set-up of a start, as the opening event does.
    void createFolders() { app->Prefs_CreateFolders(); }
    QString prefsFile() const { return app->Folder_Prefs + QStringLiteral("/Preferences"); }

    static QByteArray readFile(const QString& path);
    static void writeFile(const QString& path, const QByteArray& bytes);
    // The lines of every error log written so far.
    QStringList errorLog() const;

    // The start icon numbers, as the opening event sets them.
    void setIconNumbers();
    // Lets the credential store answer everything asked so far, as the event loop would.
    void answerStore();

    QTemporaryDir sandbox;
    SettingsStore::Folders folders;
    std::shared_ptr<InMemoryCredentialStore> secrets;
    std::unique_ptr<Main> app;
};
