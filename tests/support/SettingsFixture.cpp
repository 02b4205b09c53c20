/*
 * Gives each settings test temporary folders of its own and an in-memory credential store.
 * SettingsStore's settings and the qvReview variables are process-wide, so SetUp puts them into a
 * known state before it makes the AppSettings object, and TearDown drops that object before it
 * resets the store. The helpers work on that object: they read its log files, set its icon numbers
 * and deliver the credential store's pending answers.
 */
#include "support/SettingsFixture.h"

#include <QCoreApplication>
#include <QDirIterator>

namespace {

// Before any test runs, the system's credential store is replaced for the whole process.
class NoKeyringEnvironment : public ::testing::Environment {
public:
    void SetUp() override { SettingsStore::setCredentialStore(std::make_shared<InMemoryCredentialStore>()); }
};
// The initialiser registers the environment before main runs; GoogleTest owns and deletes it, so
// this pointer must not be deleted.
const auto* const g_noKeyring = ::testing::AddGlobalTestEnvironment(new NoKeyringEnvironment);

} // namespace

void SettingsTest::SetUp() {
    // A failure here leaves SetUp at once and GoogleTest skips the test body, but TearDown still
    // runs, with app still null.
    ASSERT_TRUE(sandbox.isValid());
    const QString root = sandbox.path();
    folders.preferences = root + "/config";
    folders.appData = root + "/data";
    folders.documents = root + "/Documents";
    folders.applicationDir = root + "/app";
    for (const QString& p : {folders.preferences, folders.appData, folders.documents, folders.applicationDir})
        QDir().mkpath(p);
    SettingsStore::setFolders(folders);
    secrets = std::make_shared<InMemoryCredentialStore>();
    SettingsStore::setCredentialStore(secrets);
    SettingsStore::setProgressReporter(nullptr);
    qvReview::LaunchCount = 0;
    qvReview::Reviewed = false;
    qvReview::Review_Title.clear();
    qvReview::Review_Text.clear();
    // Made last, so the folders and the credential store are in place when its constructor runs.
    app = std::make_unique<AppSettings>();
}

void SettingsTest::TearDown() {
    app.reset();
    SettingsStore::setFolders(std::nullopt);
    SettingsStore::setCredentialStore(std::make_shared<InMemoryCredentialStore>());
    SettingsStore::setProgressReporter(nullptr);
    SettingsStore::setPasswordNotKeptNotice(nullptr);
}

QByteArray SettingsTest::readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void SettingsTest::writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

QStringList SettingsTest::errorLog() const {
    QStringList lines;
    if (app->Folder_ErrorLogs.isEmpty()) return lines;
    // The iterator promises no order, so lines keep their order within one log file but not
    // between files.
    QDirIterator it(app->Folder_ErrorLogs, {QStringLiteral("Error Log *.log")}, QDir::Files);
    while (it.hasNext())
        for (const QByteArray& line : readFile(it.next()).split('\n'))
            if (!line.isEmpty()) lines << QString::fromUtf8(line);
    return lines;
}

void SettingsTest::setIconNumbers() {
    app->icon_Img = 600;
    app->icon_htm = 610;
    app->icon_txt = 620;
    app->icon_mov = 630;
    app->icon_div = 640;
    app->icon_sit = 650;
    app->icon_pdf = 660;
    app->icon_doc = 670;
    app->icon_zip = 680;
}

// Delivers only the events posted to the store, without running an event loop. The limit of ten
// rounds turns an endless chain of questions into a failed assertion instead of a hang.
void SettingsTest::answerStore() {
    // An answer may ask again (a save after a load); a few rounds settle any of them.
    for (int round = 0; round < 10 && secrets->pending() > 0; ++round)
        QCoreApplication::sendPostedEvents(secrets.get());
    ASSERT_EQ(secrets->pending(), 0);
}
