// The dump-type pop-up and the site-login check box.
#include "WindowFixture.h"

#include "common/Texts.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QTest>

// Type 2 matches neither entry, so the menu must open with no mark at all and the value must
// survive the dismissal unchanged.
TEST_F(WindowTest, DumpTypeMenuMarksTheCurrentTypeAndDismissingChangesNothing) {
    Dlg_Harvelon* w = open();
    for (qint64 type : {1, 0, 2}) {
        w->Crawl()->Prefs_ExtractLinks = type;
        const QString shown = w->StaticText10()->text();
        QList<bool> marks;
        QStringList texts;
        // Stands in for the user: it receives the menu that would have popped up and returns the
        // chosen action. The null pointer means the menu was dismissed.
        menuAnswer = [&](QMenu& menu) -> QAction* {
            for (QAction* a : menu.actions()) {
                marks.append(a->isChecked());
                texts.append(a->text());
            }
            return nullptr;
        };
        EXPECT_FALSE(w->Canvas2_MouseDown(3, 4));
        EXPECT_EQ(texts, (QStringList{Multilingua::kWebSite(), Multilingua::kSinglePage()}));
        // The entry order is the reverse of the stored numbers: web site comes first and is 1,
        // single page comes second and is 0. Type 0 therefore gives {false, true}.
        EXPECT_EQ(marks, (QList<bool>{type == 1, type == 0})) << type;
        EXPECT_EQ(w->Prefs_ExtractLinks(), type);
        EXPECT_EQ(w->StaticText10()->text(), shown);
    }
}

// Entry 0 must store 1 and entry 1 must store 0, so the position in the menu cannot be used as the
// value. The label has to follow without a further call.
TEST_F(WindowTest, ChoosingADumpTypeTakesEffectAtOnce) {
    Dlg_Harvelon* w = open();
    menuAnswer = [](QMenu& menu) { return menu.actions().at(0); };
    w->Canvas2_MouseDown(0, 0);
    EXPECT_EQ(w->Prefs_ExtractLinks(), 1);
    EXPECT_EQ(w->StaticText10()->text(), Multilingua::kWebSite());
    menuAnswer = [](QMenu& menu) { return menu.actions().at(1); };
    w->Canvas2_MouseDown(0, 0);
    EXPECT_EQ(w->Prefs_ExtractLinks(), 0);
    EXPECT_EQ(w->StaticText10()->text(), Multilingua::kSinglePage());
}

TEST_F(WindowTest, SiteLoginStaysOnOnlyWithNameAndPassword) {
    Dlg_Harvelon* w = open();
    w->show();
    QCheckBox* box = w->CK_Auth();
    struct Case {
        QString user, password;
        bool on;
    };
    // Only empty strings count as missing. A single blank in each field is enough to keep the box
    // ticked, so the values are not trimmed before the test.
    for (const Case& c : {Case{"", "secret", false}, Case{"user", "", false}, Case{" ", " ", true},
                          Case{"user", "secret", true}}) {
        // An earlier case may have left the box ticked, and a click on a ticked box opens nothing,
        // so each case starts from the unticked state.
        box->setChecked(false);
        const int shownBefore = authShown;
        // Plays the login dialog: it writes what the user would have entered into the
        // application's preferences, where the window looks once the dialog is done.
        authAnswer = [&] {
            App()->Prefs_UserID = c.user;
            App()->Prefs_Password = c.password;
        };
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(authShown, shownBefore + 1);
        EXPECT_EQ(box->isChecked(), c.on) << c.user.toStdString() << "/" << c.password.toStdString();
        EXPECT_EQ(w->Prefs_Auth(), c.on);
    }
    // A click never unchecks the box, and opens nothing when it is already on.
    const int shown = authShown;
    // This relies on the last case of the loop, which leaves the box ticked.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(authShown, shown);
    // The keyboard can turn it off, without asking.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(w->Prefs_Auth());
    EXPECT_EQ(authShown, shown);
}

// Name and password are shared by the whole application, but the tick belongs to one window. A
// second window therefore starts unticked even though the login is filled in and the first window
// uses it.
TEST_F(WindowTest, ANewWindowStartsWithoutSiteLogin) {
    App()->Prefs_UserID = QStringLiteral("user");
    App()->Prefs_Password = QStringLiteral("secret");
    Dlg_Harvelon* first = open();
    first->CK_Auth()->setChecked(true);
    ASSERT_TRUE(first->Prefs_Auth());
    Dlg_Harvelon* second = open();
    EXPECT_FALSE(second->CK_Auth()->isChecked());
    EXPECT_FALSE(second->Prefs_Auth());
}

TEST_F(WindowTest, AClickOnTheDisabledSiteLoginBoxDoesNothing) {
    // A crawl disables the box; a click on it then must neither tick it nor ask for the login.
    Dlg_Harvelon* w = open();
    w->show();
    QCheckBox* box = w->CK_Auth();
    // Disabled by hand, which gives the state a crawl would cause without having to start one.
    box->setEnabled(false);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(w->Prefs_Auth());
    EXPECT_EQ(authShown, 0);
}
