// The news, licence and support windows over a web view without a browser engine: the pages they
// ask for, the wheel, reloading, their geometry, the shared support window, the edit commands, and
// where the page's own navigation may go.
#include "app/Main.h"
#include "app/Menu.h"
#include "support/FakeWebView.h"
#include "ui/info/Dlg_LicenseAgreement.h"
#include "ui/info/Dlg_Support_Chat.h"
#include "ui/info/Dlg_VersionHistory.h"
#include "ui/info/MakerServer.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// MakerServer and Menu hold state shared by the whole process, so each test starts from a known
// maker address and TearDown puts both back. webViews is a member and therefore outlives TearDown:
// windows that are closed there still have the fake in place while they are destroyed.
class WebWindowsTest : public ::testing::Test {
protected:
    void SetUp() override { MakerServer::setAddress("https://maker.example.org"); }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) w->close();
        // Closing a window that deletes itself only posts a DeferredDelete event. Sending those
        // events here destroys such windows now, before the address is cleared and the next test
        // looks through the top-level widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MakerServer::setAddress({});
        Menu::instance().setFrontWindowOverride(nullptr);
    }
    // Sends the event straight to the widget, so its handler has run when this returns, and no
    // window manager or event loop is needed. The window does not really become active by this.
    static void activate(QWidget* w) {
        QEvent activation(QEvent::WindowActivate);
        QCoreApplication::sendEvent(w, &activation);
    }
    ScopedFakeWebViews webViews;
};

TEST_F(WebWindowsTest, NewsAndLicencePagesLoadAtEveryActivationAndTheWheelStopsOnce) {
    App()->ShowWhatsNew();
    App()->ShowWhatsNew();
    QList<Dlg_VersionHistory*> news;
    // The application may hold other top-level widgets, hidden ones among them, so both the type
    // and the visibility are checked before counting.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* n = qobject_cast<Dlg_VersionHistory*>(w); n && n->isVisible()) news << n;
    ASSERT_EQ(news.size(), 2) << "every request opens a new window";
    Dlg_VersionHistory* window = news.first();
    EXPECT_EQ(window->windowTitle(), "What's new?");
    // An empty fromversion still stays in the query. The version is written out here while the
    // label below is compared with Prefs_AppVersion, so this text has to be changed whenever the
    // version in the address does.
    EXPECT_EQ(window->pageAddress().toString(QUrl::FullyEncoded),
              "https://maker.example.org/store/getnews.php?sku=5&fromversion=&toversion=3.4.8&output=html");
    EXPECT_EQ(window->StaticText4()->text(), App()->Prefs_AppVersion + " 64bit");
    EXPECT_EQ(window->StaticText7()->text(), "Harvelon");

    // This window lives on the stack and is gone before TearDown walks the top-level widgets. The
    // news windows opened above are left for TearDown to close.
    Dlg_LicenseAgreement licence("License Agreement", "5");
    EXPECT_EQ(licence.pageAddress().toString(QUrl::FullyEncoded),
              "https://maker.example.org/site/support/us/common/license_agreement.php?sku=5&output=html");

    FakeWebView* view = FakeWebView::in(&licence);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->loads.isEmpty()) << "nothing loads before the window is activated";
    licence.show();
    activate(&licence);
    // Showing the window may bring an activation of its own besides the one sent by hand, so one
    // load or more is accepted and only the last address is compared.
    ASSERT_GE(view->loads.size(), 1);
    EXPECT_EQ(view->loads.last(), licence.pageAddress());
    EXPECT_TRUE(licence.Progress_Wheel()->isVisible());
    // A load that ends in failure must not hide the wheel; only the first success does. After that
    // success the wheel stays hidden, even while later activations load the page again.
    view->finish(false);
    EXPECT_TRUE(licence.Progress_Wheel()->isVisible()) << "a failed load leaves the wheel turning";
    view->finish(true);
    EXPECT_FALSE(licence.Progress_Wheel()->isVisible());
    // The count is taken right before the activation because the number of loads so far is not
    // fixed. No events are processed in between, so exactly one more is expected.
    const qsizetype loads = view->loads.size();
    activate(&licence);
    EXPECT_EQ(view->loads.size(), loads + 1) << "coming back reloads the page";
    EXPECT_FALSE(licence.Progress_Wheel()->isVisible()) << "the wheel does not come back";

    // 500 x 200 is below the smallest size, so the window becomes 600 x 300, and all positions
    // below belong to that size. The view leaves 300 - 243 = 57 pixels for the bottom strip, and
    // the Close button ends 20 pixels from the right edge (480 + 100 = 580) and 20 from the bottom
    // (260 + 20 = 280).
    licence.resize(500, 200);
    EXPECT_EQ(licence.size(), QSize(600, 300));
    EXPECT_EQ(view->widget()->geometry(), QRect(0, 0, 600, 243));
    EXPECT_EQ(licence.PB_Close()->geometry(), QRect(480, 260, 100, 20));
    EXPECT_EQ(licence.Progress_Wheel()->geometry().topLeft(), QPoint(452, 263));
    EXPECT_EQ(licence.StaticText7()->y(), 254);
    EXPECT_EQ(licence.StaticText4()->y(), 272);
    EXPECT_TRUE(licence.PB_Close()->isDefault());
}

TEST_F(WebWindowsTest, SupportWindowIsSharedAndLoadsOncePerWindow) {
    Dlg_Support_Chat* chat = Dlg_Support_Chat::instance();
    chat->showInFront();
    FakeWebView* view = FakeWebView::in(chat);
    ASSERT_NE(view, nullptr);
    // Comparing the whole list checks the address and also that there was exactly one load.
    EXPECT_EQ(view->loads, QList<QUrl>{QUrl("https://maker.example.org/store/brevo_embedded_support_chat.php")});
    EXPECT_EQ(chat->windowTitle(), "Help");
    EXPECT_EQ(chat->size(), QSize(600, 720));

    EXPECT_EQ(Dlg_Support_Chat::instance(), chat);
    // Unlike the news and licence windows, this one must ignore activation: a reload would throw
    // away the conversation on the page.
    activate(chat);
    EXPECT_EQ(view->loads.size(), 1) << "no reload: a chat in progress stays";
    chat->resize(800, 300);
    // There is no strip below the page here, so the view takes the full window size.
    EXPECT_EQ(view->widget()->geometry(), QRect(0, 0, 800, 300));
    chat->resize(10, 10);
    EXPECT_EQ(chat->size(), QSize(64, 64));

    chat->close();
    // close() alone leaves the object alive until its deferred deletion is delivered. From here on
    // chat and view must not be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // existing() only looks the window up; asking through instance() would create a new one and
    // hide a failed deletion.
    EXPECT_EQ(Dlg_Support_Chat::existing(), nullptr);
    Dlg_Support_Chat* again = Dlg_Support_Chat::instance();
    // The new window has not been shown or activated, so the single load comes from creating it.
    EXPECT_EQ(FakeWebView::in(again)->loads.size(), 1) << "a new window loads the page afresh";
}

TEST_F(WebWindowsTest, EditMenuReachesTheFocusedView) {
    Dlg_Support_Chat* chat = Dlg_Support_Chat::instance();
    chat->showInFront();
    FakeWebView* view = FakeWebView::in(chat);
    Menu& bar = Menu::instance();
    // Having the chat window in front is not enough: the command is refused until the web view
    // inside it has the keyboard focus.
    EXPECT_FALSE(bar.Invoke("EditSelectAllMenu", chat)) << "the view does not have the focus";
    view->widget()->setFocus();
    // Each menu item has a different command. As only the last recorded command is compared, an
    // item that recorded nothing would leave the previous row's command there and fail.
    const struct {
        const char* item;
        IWebView::Edit command;
    } items[] = {{"EditSelectAllMenu", IWebView::Edit::SelectAll}, {"EditCopy", IWebView::Edit::Copy},
                 {"EditCut", IWebView::Edit::Cut},       {"EditPaste", IWebView::Edit::Paste},
                 {"EditClear", IWebView::Edit::Clear}};
    for (const auto& i : items) {
        EXPECT_TRUE(bar.Invoke(i.item, chat)) << i.item;
        // last() must not be called on an empty list, so the test stops here if nothing was
        // recorded.
        ASSERT_FALSE(view->edits.isEmpty());
        EXPECT_EQ(view->edits.last(), i.command) << i.item;
    }
}

TEST(WebViewNavigation, PagesStayOnTheMakersHost) {
    // The address is given with http and capitals on purpose. The pages that stay are https ones
    // whose host matches regardless of case, while the http page of the same host is refused.
    MakerServer::setAddress("http://Maker.Example.org");
    const struct {
        const char* url;
        bool stays;
        // Holds for a link the user followed. Refused web pages go to the outside browser, but
        // file: and javascript: addresses go nowhere at all.
        bool linkOpensOutside;
    } cases[] = {
        {"https://maker.example.org/store/page.php", true, false},
        {"https://MAKER.example.org/x", true, false},
        {"http://maker.example.org/x", false, true},
        {"https://maker.example.org:8443/x", false, true},
        {"https://evil.example.com/maker.example.org", false, true},
        {"https://maker.example.org.evil.com/", false, true},
        {"file:///etc/passwd", false, false},
        {"javascript:alert(1)", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WebViews::mayNavigate(QUrl(c.url)), c.stays) << c.url;
        EXPECT_EQ(!c.stays && WebViews::opensOutside(QUrl(c.url), true), c.linkOpensOutside) << c.url;
        EXPECT_FALSE(WebViews::opensOutside(QUrl(c.url), false)) << "only a followed link opens outside";
    }
    MakerServer::setAddress({});
}

TEST(WebViewNavigation, PagesLoadFromTheMakersServerAlone) {
    // Hosts are allowed by name, never judged by what they resolve to: every name but the maker's is
    // refused, those of this machine and its network among them.
    const struct {
        // The maker is part of each row because the last rows use a server with a port of its own,
        // which then has to match exactly: 4443 passes and 4444 does not.
        const char* maker;
        const char* url;
        bool frame;    // may a frame of the page load it
        bool resource; // may a picture, style, script or request of the page fetch it
    } cases[] = {
        {"https://maker.example.org", "https://maker.example.org/chat", true, true},
        {"https://maker.example.org", "https://MAKER.example.org/style.css", true, true},
        {"https://maker.example.org", "wss://maker.example.org/socket", false, true},
        {"https://maker.example.org", "data:image/gif;base64,R0lGOD", false, true},
        {"https://maker.example.org", "blob:https://maker.example.org/0f3c", false, true},
        {"https://maker.example.org", "https://chat.example.com/widget", false, false},
        {"https://maker.example.org", "https://maker.example.org./chat", false, false},
        {"https://maker.example.org", "https://maker.example.org.evil.com/", false, false},
        {"https://maker.example.org", "http://maker.example.org/chat", false, false},
        {"https://maker.example.org", "ws://maker.example.org/socket", false, false},
        {"https://maker.example.org", "https://maker.example.org:8443/x", false, false},
        {"https://maker.example.org", "https://8.8.8.8/", false, false},
        {"https://maker.example.org", "http://127.0.0.1:8080/admin", false, false},
        {"https://maker.example.org", "http://LOCALHOST/", false, false},
        {"https://maker.example.org", "http://localhost./", false, false},
        {"https://maker.example.org", "http://a.localhost./", false, false},
        {"https://maker.example.org", "http://printer.localhost/", false, false},
        {"https://maker.example.org", "ws://localhost.:9222/devtools", false, false},
        {"https://maker.example.org", "http://workstation/", false, false},
        {"https://maker.example.org", "http://192.168.1.1/", false, false},
        {"https://maker.example.org", "http://169.254.169.254/latest", false, false},
        {"https://maker.example.org", "http://[::1]/", false, false},
        {"https://maker.example.org", "file:///etc/passwd", false, false},
        {"https://maker.example.org", "https:///etc/passwd", false, false},
        // A maker's server on this machine (as in tests) is reached by its configured name and port only.
        {"https://127.0.0.1:4443", "https://127.0.0.1:4443/store/page.php", true, true},
        {"https://127.0.0.1:4443", "wss://127.0.0.1:4443/socket", false, true},
        {"https://127.0.0.1:4443", "https://127.0.0.1:4444/", false, false},
        {"https://127.0.0.1:4443", "https://localhost:4443/", false, false},
        {"https://127.0.0.1:4443", "http://127.0.0.1:4443/", false, false},
    };
    for (const auto& c : cases) {
        // mayRequest is not told the maker; it depends on the address set here, so this has to
        // come before both questions.
        MakerServer::setAddress(c.maker);
        // The flag tells a frame (true) from a resource (false). The wss: row shows why both are
        // asked: a page may open such a socket, but a frame may not load it.
        EXPECT_EQ(WebViews::mayRequest(QUrl(c.url), true), c.frame) << c.url;
        EXPECT_EQ(WebViews::mayRequest(QUrl(c.url), false), c.resource) << c.url;
    }
    // This test has no fixture to clean up after it, so it clears the shared address itself.
    MakerServer::setAddress({});
}

} // namespace
