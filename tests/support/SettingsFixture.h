#pragma once
// A fresh application object over a sandbox of special folders for each test, with an in-memory
// credential store, so no test sees another's settings or the real user's keyring.

#include "settings/AppSettings.h"
#include "settings/CredentialStore.h"
#include "settings/SettingsStore.h"
#include "support/FileSizeLimit.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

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
    std::unique_ptr<AppSettings> app;
};
