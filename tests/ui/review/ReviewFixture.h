#pragma once
// A fixture for the review window: the review state cleared, the settings saved into a temporary folder,
// the maker's server pointed at a closed loopback port (no network) unless a test serves it, alerts
// answered and recorded. A review window left open is closed when the test ends.

#include "app/Main.h"
#include "common/desktop/qvToolboxDesktop.h"
#include "settings/CredentialStore.h"
#include "settings/SettingsStore.h"
#include "ui/info/MakerServer.h"
#include "ui/review/Dlg_Review.h"
#include "ui/review/ReviewConnection.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

class ReviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        Main* app = App();
        m_savedFolder = app->Folder_Prefs;
        m_savedLoaded = app->Prefs_Loaded;
        SettingsStore::setCredentialStore(std::make_shared<InMemoryCredentialStore>());
        app->Folder_Prefs = dir.path();
        app->Prefs_Loaded = true;
        qvReview::LaunchCount = 1;
        qvReview::Reviewed = false;
        qvReview::Review_Title.clear();
        qvReview::Review_Text.clear();
        // Port 1 of the loopback address refuses every connection.
        MakerServer::setAddress(QStringLiteral("https://127.0.0.1:1"));
        alerts = std::make_unique<qvToolbox::ScopedAlertAnswer>(qvToolbox::kAlertChoiceAction);
        qvToolbox::setAlertBeeper([this] { ++beeps; });
    }

    void TearDown() override {
        delete opened.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qvToolbox::setAlertBeeper({});
        alerts.reset();
        MakerServer::setAddress(QString());
        ReviewConnection::setSubmissionTimeout(std::chrono::seconds(10));
        App()->Folder_Prefs = m_savedFolder;
        App()->Prefs_Loaded = m_savedLoaded;
    }

    // The review window, built afresh when none is open.
    Dlg_Review* window() {
        Dlg_Review* w = Dlg_Review::instance();
        opened = w;
        return w;
    }

    QByteArray savedSettings() const {
        QFile f(dir.path() + QStringLiteral("/Preferences"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    std::unique_ptr<qvToolbox::ScopedAlertAnswer> alerts;
    int beeps = 0;
    QPointer<Dlg_Review> opened;

private:
    QString m_savedFolder;
    bool m_savedLoaded = false;
};
