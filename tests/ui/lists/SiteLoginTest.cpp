// The site login window: its fields, OK and Cancel, its layout, Select All; and a login typed into it
// reaching the next crawl's requests to the start site while no file ever holds it.
#include "ui/main_window/SiteCrawl.h"

#include "app/Menu.h"
#include "common/Texts.h"
#include "common/desktop/qvToolboxDesktop.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestEnvironment.h"
#include "ui/lists/Dlg_AuthSettings.h"
#include "ui/main_window/Toolbar_Main.h"

#include <QAction>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Shown without its own event loop, so the test goes on while the window is open.
Dlg_AuthSettings* openLogin() {
    Dlg_AuthSettings* d = Dlg_AuthSettings::instance();
    d->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
    return d;
}

// Deleting the window goes through neither button, so the stored login stays as it is.
void closeLogin() {
    delete Dlg_AuthSettings::existing();
}

// Every file below root whose content holds text.
QStringList filesHolding(const QString& root, const QByteArray& text) {
    QStringList found;
    // Hidden takes in the dot files, where programs often keep their settings in a home folder. A
    // file that cannot be opened is passed over below.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text)) found << file.fileName();
    }
    return found;
}

} // namespace

TEST_F(WindowTest, TheSiteLoginWindowShowsTheValuesInMemoryAndOnlyOkStoresThem) {
    Dlg_AuthSettings* d = openLogin();
    EXPECT_EQ(d->windowTitle(), "Authentication");
    // The test relies on an empty login at its start, and its last step stores empty values, so it
    // leaves the preferences as it found them.
    EXPECT_EQ(d->ED_UserID()->text(), QString());
    EXPECT_EQ(d->ED_Password()->text(), QString());
    EXPECT_FALSE(d->ED_UserID()->hasSelectedText());
    EXPECT_EQ(d->ED_UserID()->cursorPosition(), 0);
    EXPECT_EQ(d->ED_Password()->echoMode(), QLineEdit::Password);

    // OK keeps blanks as typed.
    QTest::keyClicks(d->ED_UserID(), QStringLiteral(" ann "));
    QTest::keyClicks(d->ED_Password(), QStringLiteral("pw "));
    // Turns null when the window is destroyed, which shows that OK does not merely hide it. From
    // here on d must not be used until openLogin sets it again.
    QPointer<Dlg_AuthSettings> guard(d);
    QTest::mouseClick(d->Push_OK(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(App()->Prefs_UserID, " ann ");
    EXPECT_EQ(App()->Prefs_Password, "pw ");

    // The next opening is a new window with the stored values, the whole user name selected.
    d = openLogin();
    EXPECT_EQ(d->ED_UserID()->text(), " ann ");
    EXPECT_EQ(d->ED_UserID()->selectedText(), " ann ");
    EXPECT_EQ(d->ED_Password()->text(), "pw ");
    // Both fields are changed, one to another text and one to nothing, so a Cancel that stored
    // either of them would be seen.
    d->ED_UserID()->setText(QStringLiteral("bob"));
    d->ED_Password()->clear();
    QTest::mouseClick(d->Push_Cancel(), Qt::LeftButton);
    settle();
    EXPECT_EQ(App()->Prefs_UserID, " ann ");
    EXPECT_EQ(App()->Prefs_Password, "pw ");

    // Esc is Cancel; OK with empty fields stores them empty.
    d = openLogin();
    d->ED_UserID()->setText(QStringLiteral("carl"));
    QTest::keyClick(d->ED_UserID(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(App()->Prefs_UserID, " ann ");
    d = openLogin();
    d->ED_UserID()->clear();
    d->ED_Password()->clear();
    // Return pressed in a field does what the OK button does.
    QTest::keyClick(d->ED_Password(), Qt::Key_Return);
    settle();
    EXPECT_EQ(App()->Prefs_UserID, QString());
    EXPECT_EQ(App()->Prefs_Password, QString());
}

TEST_F(WindowTest, TheSiteLoginWindowFitsItsColumnsToTheLongerLabel) {
    Dlg_AuthSettings* d = openLogin();
    // Computes the expected width apart from the window: the wider of the two label texts plus 5
    // pixels.
    auto labelColumn = [&] {
        auto w = [](QLabel* l) {
            return int(qvToolbox::Graph_GetTextSizeinPixels(l->text(), l->font().family(), 0, false)) + 5;
        };
        return qMax(w(d->ST_Name()), w(d->ST_Password()));
    };
    // Everything follows from the label column. With w at 100 the labels run from 20 to 120, the
    // fields start at 125, Cancel is at 135, OK at 235 and the window is 345 wide. The height does
    // not depend on w.
    auto check = [&](int w) {
        EXPECT_EQ(d->ST_Name()->width(), w);
        EXPECT_EQ(d->ST_Password()->width(), w);
        EXPECT_EQ(d->ST_Name()->x(), 20);
        EXPECT_EQ(d->ED_UserID()->x(), w + 25);
        EXPECT_EQ(d->ED_Password()->x(), w + 25);
        EXPECT_EQ(d->width(), w + 245);
        EXPECT_EQ(d->height(), 131);
        EXPECT_EQ(d->Push_OK()->x(), w + 135);
        EXPECT_EQ(d->Push_Cancel()->x(), w + 35);
        EXPECT_EQ(d->Push_OK()->y(), 91);
    };
    const int w = labelColumn();
    check(w);
    // A longer caption (another language) widens the window by as much as the label column grows.
    d->ST_Password()->setText(QStringLiteral("Mot de passe du compte du site :"));
    const int wider = labelColumn();
    // Without a real difference the second check would pass even if nothing had been laid out
    // again.
    ASSERT_GT(wider, w);
    // The layout is worked out in the opening event, so it has to run again after the caption has
    // changed.
    d->Event_Opening();
    check(wider);
    closeLogin();
}

TEST_F(WindowTest, SelectAllInTheSiteLoginWindowFollowsTheFocusedControl) {
    Dlg_AuthSettings* d = openLogin();
    QAction* selectAll = Menu::instance().item(QStringLiteral("EditSelectAllMenu"));
    ASSERT_NE(selectAll, nullptr);
    // Focus only settles in an active window, and the cases below depend on it.
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    // The cases build on each other. The last one puts the focus on a button, so its text is not
    // typed anywhere; the user name still holds "ann" from the second case, which shows that text
    // in a field without focus does not enable the item.
    const struct {
        QWidget* focus;
        QString text;
        bool enabled;
    } cases[] = {
        {d->ED_UserID(), "", false},
        {d->ED_UserID(), "ann", true},
        {d->ED_Password(), "pw", true},
        {d->Push_OK(), "ann", false},
    };
    for (const auto& c : cases) {
        if (auto* edit = qobject_cast<QLineEdit*>(c.focus)) edit->setText(c.text);
        c.focus->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return d->focusWidget() == c.focus; }, 2000));
        // Brings the menu item up to date for the current focus, so it has to come after the wait.
        d->Event_MenuBarSelected();
        EXPECT_EQ(selectAll->isEnabled(), c.enabled) << c.focus->objectName().toStdString() << " "
                                                    << c.text.toStdString();
    }
    d->ED_UserID()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->focusWidget() == d->ED_UserID(); }, 2000));
    // Clears what may already be selected, so that the selection checked below can only come from
    // the action.
    d->ED_UserID()->deselect();
    EXPECT_TRUE(d->_EditSelectAllMenu_Action());
    EXPECT_EQ(d->ED_UserID()->selectedText(), "ann");
    closeLogin();
}

TEST_F(SiteCrawlTest, ALoginTypedIntoTheWindowReachesTheNextCrawlAndNoFile) {
    // Both values are unusual enough not to turn up in a file by chance, which the search at the
    // end depends on.
    const QByteArray user = "site-user-7Q";
    const QByteArray password = "pw-4Zr-secret";
    ScriptedHttpServer site;
    ASSERT_TRUE(site.start());
    ScriptedHttpServer::Script secret;
    secret.headers = {{"Content-Type", "text/html"}};
    secret.body = "<html><body>inside</body></html>";
    secret.realm = "members";
    secret.user = user;
    secret.password = password;
    site.route("/secret.html", secret);

    useSettings(false, false);
    Dlg_Harvelon* w = openActive();
    // The window asks for the login the way the application does: the real window, shown modally.
    w->services().showAuthSettings = Dlg_Harvelon::SystemServices().showAuthSettings;
    bool typed = false;
    // The click on CK_Auth does not return while the modal window is open, so the typing is queued
    // before it and runs in the event loop of that window. The click on OK then ends the loop and
    // lets the outer click return.
    QTimer::singleShot(0, [&] {
        Dlg_AuthSettings* d = Dlg_AuthSettings::existing();
        // If there is no window, typed stays false and the ASSERT_TRUE after the click stops the
        // test.
        if (!d) return;
        QTest::keyClicks(d->ED_UserID(), QString::fromLatin1(user));
        QTest::keyClicks(d->ED_Password(), QString::fromLatin1(password));
        typed = true;
        QTest::mouseClick(d->Push_OK(), Qt::LeftButton);
    });
    QTest::mouseClick(w->CK_Auth(), Qt::LeftButton);
    ASSERT_TRUE(typed);
    EXPECT_TRUE(w->CK_Auth()->isChecked());
    EXPECT_TRUE(w->Prefs_Auth());
    // The idle window takes the login as soon as it is given.
    EXPECT_EQ(w->Crawl()->settings().Prefs_UserID, QString::fromLatin1(user));
    EXPECT_EQ(w->Crawl()->settings().Prefs_Password, QString::fromLatin1(password));

    typeAddress(w, site.url("/secret.html"));
    clickTool(w, w->ToolbarMain()->DumpButton);
    ASSERT_TRUE(waitUntilIdle(w));

    // Basic authentication sends the user name and password joined by a colon, in Base64.
    const QByteArray expected = "Basic " + (user + ':' + password).toBase64();
    bool answered = false;
    // One matching request is enough, since a client may first ask without a login and repeat the
    // request after the server's challenge.
    for (const auto& r : site.requests())
        answered = answered || r.header("Authorization") == expected;
    EXPECT_TRUE(answered);
    const QMap<QString, QByteArray> saved = savedFiles(downloads());
    EXPECT_EQ(saved.value(QStringLiteral("127.0.0.1_%1/secret.html").arg(site.port())), "<html><body>inside</body></html>")
        << QStringList(saved.keys()).join(u' ').toStdString();

    // The crawl saved the settings (the history); neither value is in any file.
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/Preferences")));
    for (const QByteArray& value : {user, password}) {
        EXPECT_EQ(filesHolding(dir.path(), value), QStringList()) << value.constData();
        EXPECT_EQ(filesHolding(TestEnvironment::homePath(), value), QStringList()) << value.constData();
    }
}
