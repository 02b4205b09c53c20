#pragma once
// A fixture for the application shell: the shared menu bar installed on the test process's application
// object with the application's handlers bound, and every outside service of the shell replaced (update
// checks recorded, web addresses recorded, a fixed clock, quit requests recorded, alerts answered).
// Windows opened by a test are closed when it ends and the window counters put back.

#include "app/AppServices.h"
#include "app/Main.h"
#include "app/Menu.h"
#include "app/Startup.h"
#include "common/Texts.h"
#include "common/desktop/qvToolboxDesktop.h"
#include "support/FakeWebView.h"
#include "ui/review/qvReview.h"

#include <QAction>
#include <QApplication>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

struct UpdateCheckCall {
    QString sku;
    QString product;
    bool manual = false;
    bool operator==(const UpdateCheckCall&) const = default;
};

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Main* app = App();
        ASSERT_NE(app, nullptr);
        static bool bound = false;
        if (!bound) {
            installMenuBar(*app);
            _ApplicationAddMenuHandlers();
            bound = true;
        }
        AppServices::setUpdateCheckStarter([this](const QString& sku, const QString& product, bool manual) {
            checks.push_back({sku, product, manual});
        });
        AppServices::setUrlOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
        AppServices::setClock([this] { return now; });
        AppServices::setQuitRequester([this](int code) { quitCodes << code; });
        qvReview::setReviewWindowShower([this](QWidget* parent) { reviewParents << parent; });
        answerAlerts(qvToolbox::kAlertChoiceCancel);
        before = QApplication::topLevelWidgets();
    }

    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!before.contains(w) && w->isWindow() && w->isVisible()) w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Menu::instance().setFrontWindowOverride(nullptr);
        // The opening event fills these once per run; later tests see them as built.
        Menu::instance().item("AppleAboutMenu")->setText(StandardMenus::kAppleAboutMenu());
        Menu::instance().item("HelpAppMenu")->setText(StandardMenus::kHelpAppHelpMenu());
        Menu::instance().item("HelpHomePageMenu")->setText(StandardMenus::kHelpHomePageMenu());
        AppServices::setUpdateCheckStarter({});
        AppServices::setUrlOpener({});
        AppServices::setClock({});
        AppServices::setQuitRequester({});
        qvReview::setReviewWindowShower({});
        alerts.reset();
        Main* app = App();
        app->HarvelonDlg = nullptr;
        app->MainWindowCount = 0;
        app->Window_Count = 0;
        app->Startingup = false;
    }

    // Answers the alerts from now on with choice (the previous answerer must go first: it puts back
    // the presenter it replaced).
    void answerAlerts(qint64 choice) {
        alerts.reset();
        alerts = std::make_unique<qvToolbox::ScopedAlertAnswer>(choice);
    }

    QList<UpdateCheckCall> checks;
    QList<QUrl> opened;
    QList<int> quitCodes;
    QList<QWidget*> reviewParents;
    QDateTime now{QDate(2025, 1, 3), QTime(10, 0, 0)};
    std::unique_ptr<qvToolbox::ScopedAlertAnswer> alerts;
    QList<QWidget*> before;
    ScopedFakeWebViews webViews; // no browser engine in these tests
};
