// Loading the settings into the window and storing them back: the round trip, each pane's control to
// setting table, the values a hand-edited file may hold, OK's text rules, the proxy password, Factory
// Settings, and reloading an open window.
#include "PrefsFixture.h"

#include "common/desktop/qvToolboxDesktop.h"
#include "ui/preferences/PasswordNotKeptAlert.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>

namespace {

// Every setting away from its default, so that a control mapped to the wrong setting shows.
void setUnusualSettings(Main& m) {
    m.Prefs_DephLevel = 7;
    m.Prefs_Download_Path = QStringLiteral("/srv/mirror dir");
    m.Prefs_External_Links = 2;
    m.Prefs_Relink = 0;
    m.Prefs_OnlyDeeperURLs = 1;
    // One of the periods in the slider's table, so it comes back exactly after OK. A value outside
    // the table would not.
    m.Prefs_Bandwidth = 1500;
    m.Prefs_Connections = 11;
    m.Prefs_TimeOut = 45;
    m.Prefs_UseProxy = 1;
    // The outer spaces are deliberate: the server text is stored as typed, unlike the user ID and
    // password.
    m.Prefs_ProxyServer = QStringLiteral(" proxy.test ");
    m.Prefs_ProxyPort = 3128;
    m.Prefs_ProxyUserID = QStringLiteral("ann");
    m.Prefs_ProxyPassword = QStringLiteral("s3cret");
    m.Prefs_UserAgent = QStringLiteral("Typed Agent/1.0");
    m.Prefs_FileSize1 = 1;
    m.Prefs_FileSize1Rule = 5;
    m.Prefs_FileSize1Size = 77;
    m.Prefs_FileSize1Unit = 2;
    m.Prefs_FileSize2 = 1;
    m.Prefs_FileSize2Rule = 4;
    // A negative amount is accepted and must come back with its sign.
    m.Prefs_FileSize2Size = -3;
    m.Prefs_FileSize2Unit = 0;
    m.Prefs_RebuildHierarchy = 0;
    m.Prefs_FileHandling = 3;
    m.Prefs_LogTransactions = 0;
    m.Prefs_LogURLs = 1;
    m.Prefs_LogCookies = 1;
    m.Prefs_LogEmails = 1;
    m.Prefs_LogAllContents = 1;
    m.Prefs_LogDebugInfo = 1;
    m.Prefs_CheckForUpdatesAtLaunch = 1;
    // Changes two distant rows of the map, so a round trip that dropped or reset the map would
    // show in the file.
    m.etx_map.at(3, 7) = QStringLiteral("0");
    m.etx_map.at(60, 7) = QStringLiteral("0");
    m.Prefs_URL_Skip = TextGrid(0, 3);
    // The cells are the match code, the text and whether the rule is on. Code 3 shows as "doesn't
    // contain"; 7 has no wording, so it tests how an unknown code is carried through.
    const char* rules[][3] = {{"0", "http://ads.test/", "1"}, {"3", "tracker", "0"}, {"7", "odd code", "1"}};
    for (const auto& rule : rules) {
        // The grid starts with no rows and appendRow returns the new row's number. Columns count
        // from 1, hence c + 1 below.
        const int r = m.Prefs_URL_Skip.appendRow();
        for (int c = 0; c < 3; ++c)
            m.Prefs_URL_Skip.at(r, c + 1) = QString::fromLatin1(rule[c]);
    }
}

} // namespace

TEST_F(PrefsTest, OkWithoutAChangeWritesTheSameFile) {
    Main* m = App();
    setUnusualSettings(*m);
    // The reference file comes from the same writer that OK uses, so a difference can only come
    // from the trip through the window.
    m->Prefs_Save();
    const QByteArray before = settingsFile();
    // An unreadable file reads as empty, and two empty readings would compare equal.
    ASSERT_FALSE(before.isEmpty());
    open()->Push_Ok()->click();
    EXPECT_EQ(Dlg_Prefs::existing(), nullptr);
    EXPECT_EQ(settingsFile(), before);
    // The password is written through the credential store's queue, so the item is checked only
    // after the store has answered.
    answerStore();
    EXPECT_EQ(secrets->item, QStringLiteral("s3cret"));
}

TEST_F(PrefsTest, OpeningShowsEverySettingInItsControl) {
    setUnusualSettings(*App());
    Dlg_Prefs* w = open();
    // A depth of 7 is a real limit, so the unlimited box is clear and the slider is live.
    EXPECT_FALSE(w->CK_DephLevel()->isChecked());
    EXPECT_TRUE(w->Slider_Depth()->isEnabled());
    EXPECT_EQ(w->Slider_Depth()->value(), 7);
    EXPECT_EQ(w->ST_DephValue()->text(), QStringLiteral("7"));
    EXPECT_TRUE(w->Radio_ExternalProcess()->isChecked());
    // 1500 is at index 7 of the period table and the slider moves ten per entry, which gives 70.
    EXPECT_EQ(w->Slider_Bandwidth()->value(), 70);
    EXPECT_EQ(w->Popup_Connections()->currentText(), QStringLiteral("11"));
    EXPECT_EQ(w->PopupTimeOut()->currentText(), QStringLiteral("45"));
    EXPECT_TRUE(w->ED_ProxyUrl()->isEnabled());
    EXPECT_EQ(w->ED_ProxyPassword()->text(), QStringLiteral("s3cret"));
    EXPECT_EQ(w->ED_ProxyPassword()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w->ED_UserAgent()->currentText(), QStringLiteral("Typed Agent/1.0"));
    EXPECT_EQ(w->ED_UserAgent()->count(), 20);
    EXPECT_EQ(w->ED_Size2()->text(), QStringLiteral("-3"));
    EXPECT_TRUE(w->Popup_Size2()->isEnabled());
    EXPECT_EQ(w->Popup_FileHandling()->currentIndex(), 3);
    EXPECT_EQ(w->ED_DownloadFolderPath()->text(), QStringLiteral("/srv/mirror dir"));
    ASSERT_EQ(w->LB_SkipList()->topLevelItemCount(), 3);
    // Item 1 is the second rule: code 3 becomes words, and its third cell of 0 leaves the box
    // clear.
    EXPECT_EQ(w->LB_SkipList()->topLevelItem(1)->text(0), QStringLiteral("doesn't contain"));
    EXPECT_EQ(w->LB_SkipList()->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(w->LB_SkipList()->topLevelItem(1)->font(0).bold());
    // The unknown code 7 shows no wording but stays in column 15 as the raw number; the test above
    // expects it to survive OK.
    EXPECT_EQ(w->LB_SkipList()->topLevelItem(2)->text(0), QString());
    EXPECT_EQ(w->LB_SkipList()->topLevelItem(2)->text(15), QStringLiteral("7"));
    EXPECT_EQ(w->LB_SkipList()->selectedItems().size(), 0);
}

// Check boxes and their settings: the user changes each box, OK stores 1 or 0.
TEST_F(PrefsTest, CheckBoxesStoreOneOrZero) {
    using Box = QCheckBox* (Dlg_Prefs::*)() const;
    // Member pointers let one loop set and check the boxes. The depth box is left out because it
    // stores a depth, not 1 or 0.
    const struct {
        Box box;
        qint64 Main::*setting;
    } boxes[] = {
        {&Dlg_Prefs::CK_Relink, &Main::Prefs_Relink},
        {&Dlg_Prefs::CK_DeeperOnly, &Main::Prefs_OnlyDeeperURLs},
        {&Dlg_Prefs::CK_UseProxy, &Main::Prefs_UseProxy},
        {&Dlg_Prefs::CK_Size1, &Main::Prefs_FileSize1},
        {&Dlg_Prefs::CK_Size2, &Main::Prefs_FileSize2},
        {&Dlg_Prefs::CK_RebuildHierarchy, &Main::Prefs_RebuildHierarchy},
        {&Dlg_Prefs::CK_LogTransactions, &Main::Prefs_LogTransactions},
        {&Dlg_Prefs::CK_LogURLs, &Main::Prefs_LogURLs},
        {&Dlg_Prefs::CK_LogCookies, &Main::Prefs_LogCookies},
        {&Dlg_Prefs::CK_LogEmails, &Main::Prefs_LogEmails},
        {&Dlg_Prefs::CK_LogAllContents, &Main::Prefs_LogAllContents},
        {&Dlg_Prefs::CK_LogDebugInfo, &Main::Prefs_LogDebugInfo},
        {&Dlg_Prefs::CK_CheckUpdatesAtLaunch, &Main::Prefs_CheckForUpdatesAtLaunch},
    };
    // Both passes are needed: a box already in the wanted state would pass even if OK stored
    // nothing. After the first pass the settings are 1, so the second has to bring them down to 0.
    for (bool on : {true, false}) {
        Dlg_Prefs* w = open();
        for (const auto& b : boxes)
            (w->*b.box)()->setChecked(on);
        w->Push_Ok()->click();
        // OK has closed the window, but the object lives until settle runs, so its box names can
        // still be read for the failure message.
        for (const auto& b : boxes)
            EXPECT_EQ(App()->*b.setting, on ? 1 : 0) << (w->*b.box)()->objectName().toStdString();
        settle();
    }
}

TEST_F(PrefsTest, SlidersAndPopUpsStoreThroughTheirTables) {
    // Indexed by slider position divided by ten: 0 stores 60000 and 100 stores 250.
    const qint64 periods[] = {60000, 30000, 20000, 15000, 10000, 5000, 2500, 1500, 1000, 500, 250};
    const qint64 seconds[] = {10, 15, 20, 25, 30, 45, 60};
    // Eleven rounds visit each entry of the period table; the shorter pop-ups wrap round by
    // remainder, so at i = 8 the time-out row is 1, which is 15 seconds.
    for (int i = 0; i <= 10; ++i) {
        Dlg_Prefs* w = open();
        w->Slider_Bandwidth()->setValue(i * 10);
        // Row 0 stands for one connection, so row i + 4 must store i + 5.
        w->Popup_Connections()->setCurrentIndex(i + 4);
        w->PopupTimeOut()->setCurrentIndex(i % 7);
        w->Popup_Size1()->setCurrentIndex(i % 6);
        // Kept one step ahead of the first rule, so the two never match in a round and swapped
        // settings would fail. The units below are offset for the same reason.
        w->Popup_Size2()->setCurrentIndex((i + 1) % 6);
        w->Popup_SizeUnit1()->setCurrentIndex(i % 3);
        w->Popup_SizeUnit2()->setCurrentIndex((i + 2) % 3);
        w->Popup_FileHandling()->setCurrentIndex(i % 4);
        (i % 2 == 1 ? w->Radio_ExternalNoProcess() : w->Radio_NoExternal())->setChecked(true);
        // While this box is ticked, OK stores 500 whatever the slider shows, so it is cleared for
        // the slider's value to count.
        w->CK_DephLevel()->setChecked(false);
        w->Slider_Depth()->setValue(i * 3);
        w->Push_Ok()->click();
        const Main* m = App();
        EXPECT_EQ(m->Prefs_Bandwidth, periods[i]) << i;
        EXPECT_EQ(m->Prefs_Connections, i + 5) << i;
        EXPECT_EQ(m->Prefs_TimeOut, seconds[i % 7]) << i;
        EXPECT_EQ(m->Prefs_FileSize1Rule, i % 6) << i;
        EXPECT_EQ(m->Prefs_FileSize2Rule, (i + 1) % 6) << i;
        EXPECT_EQ(m->Prefs_FileSize1Unit, i % 3) << i;
        EXPECT_EQ(m->Prefs_FileSize2Unit, (i + 2) % 3) << i;
        EXPECT_EQ(m->Prefs_FileHandling, i % 4) << i;
        // Covers the stored values 0 and 1; the third button, stored as 2, is checked in the
        // opening test.
        EXPECT_EQ(m->Prefs_External_Links, i % 2 == 1 ? 1 : 0) << i;
        EXPECT_EQ(m->Prefs_DephLevel, i * 3) << i;
        // Deletes the closed window, so the next round starts with one built from the settings
        // just stored.
        settle();
    }
    // The last round left a depth of 30, so the 500 below can only come from ticking the box.
    Dlg_Prefs* w = open();
    w->CK_DephLevel()->setChecked(true);
    w->Push_Ok()->click();
    EXPECT_EQ(App()->Prefs_DephLevel, 500);
}

TEST_F(PrefsTest, StoredValuesTheLoadRulesNameOpenAsSpecified) {
    Main* m = App();
    // 500 is the stored form of unlimited depth.
    m->Prefs_DephLevel = 500;
    // These four values are neither 0 nor 1, and the boxes don't read them alike: the first two
    // tick on any value but 0, the last two only on 1.
    m->Prefs_Relink = 2;
    m->Prefs_OnlyDeeperURLs = -1;
    m->Prefs_UseProxy = 2;
    m->Prefs_CheckForUpdatesAtLaunch = -1;
    m->Prefs_External_Links = 5;
    // Neither this period nor the time-out of 12 below is in its table.
    m->Prefs_Bandwidth = 700;
    m->Prefs_TimeOut = 12;
    m->Prefs_ProxyPort = 0;
    Dlg_Prefs* w = open();
    EXPECT_TRUE(w->CK_DephLevel()->isChecked());
    EXPECT_FALSE(w->Slider_Depth()->isEnabled());
    // Opening with unlimited depth puts the slider at 1, whereas Factory Settings puts it at 0.
    EXPECT_EQ(w->Slider_Depth()->value(), 1);
    EXPECT_EQ(w->ST_DephValue()->text(), QStringLiteral("∞"));
    EXPECT_TRUE(w->CK_Relink()->isChecked());
    EXPECT_TRUE(w->CK_DeeperOnly()->isChecked());
    EXPECT_FALSE(w->CK_UseProxy()->isChecked());
    EXPECT_FALSE(w->CK_CheckUpdatesAtLaunch()->isChecked());
    EXPECT_TRUE(w->Radio_NoExternal()->isChecked());
    // An unknown period falls back to the end of the slider, not to the nearest entry: 700 lies
    // between 1000 at 80 and 500 at 90, yet it shows as 100.
    EXPECT_EQ(w->Slider_Bandwidth()->value(), 100);
    EXPECT_EQ(w->PopupTimeOut()->currentIndex(), 0);
    // A port of 0 is shown as a digit, not as an empty field.
    EXPECT_EQ(w->ED_ProxyPort()->text(), QStringLiteral("0"));
    // Cancel keeps the stored values; OK normalises them as the store rules say.
    w->Push_Cancel()->click();
    EXPECT_EQ(m->Prefs_CheckForUpdatesAtLaunch, -1);
    settle();
    // A second window opens on the same odd values, since Cancel changed none of them; OK then
    // stores what the controls show.
    open()->Push_Ok()->click();
    EXPECT_EQ(m->Prefs_CheckForUpdatesAtLaunch, 0);
    EXPECT_EQ(m->Prefs_External_Links, 0);
    // The slider stood at 100, so 700 becomes 250; the time-out's first row turns 12 into 10 in
    // the same way.
    EXPECT_EQ(m->Prefs_Bandwidth, 250);
    EXPECT_EQ(m->Prefs_TimeOut, 10);
    EXPECT_EQ(m->Prefs_Relink, 1);
    // The box stayed ticked, so the slider's 1 is ignored.
    EXPECT_EQ(m->Prefs_DephLevel, 500);
}

// A hand-edited value that no pop-up row shows, or a depth beyond the slider, survives OK unchanged:
// pressing OK never turns it into 0 connections or a rule of -1.
TEST_F(PrefsTest, HandEditedOutOfRangeValuesSurviveOk) {
    Main* m = App();
    // Unlike the period and the time-out, which are replaced by a table value on OK, the pop-up
    // values set here have to be kept as they are.
    m->Prefs_Connections = 0;
    m->Prefs_FileSize1Rule = 9;
    m->Prefs_FileSize2Unit = -4;
    m->Prefs_FileHandling = 7;
    m->Prefs_DephLevel = 45;
    m->Prefs_CheckForUpdatesAtLaunch = 0; // -1 would turn 0 on OK
    m->Prefs_Save();
    const QByteArray before = settingsFile();
    Dlg_Prefs* w = open();
    // An index of -1 means no row is selected. OK has to take that as "leave the setting alone",
    // because storing a number worked out from -1 would lose the 0.
    EXPECT_EQ(w->Popup_Connections()->currentIndex(), -1);
    EXPECT_EQ(w->Popup_Size1()->currentIndex(), -1);
    EXPECT_EQ(w->Popup_SizeUnit2()->currentIndex(), -1);
    EXPECT_EQ(w->Popup_FileHandling()->currentIndex(), -1);
    // The label shows the stored depth even though the slider can't reach it.
    EXPECT_EQ(w->ST_DephValue()->text(), QStringLiteral("45"));
    w->Push_Ok()->click();
    EXPECT_EQ(m->Prefs_Connections, 0);
    EXPECT_EQ(m->Prefs_FileSize1Rule, 9);
    EXPECT_EQ(m->Prefs_FileSize2Unit, -4);
    EXPECT_EQ(m->Prefs_FileHandling, 7);
    EXPECT_EQ(m->Prefs_DephLevel, 45);
    // Compared as standard strings so that a mismatch is printed as readable text.
    EXPECT_EQ(settingsFile().toStdString(), before.toStdString());

    // Once the user moves the slider, its value is the depth.
    settle();
    // The new window opens at 45 again; moving the slider is what ends the protection of the
    // stored depth.
    w = open();
    w->Slider_Depth()->setValue(12);
    w->Push_Ok()->click();
    EXPECT_EQ(m->Prefs_DephLevel, 12);
}

TEST_F(PrefsTest, OkReadsNumbersAndTrimsOnlyTheProxyLogin) {
    const struct {
        const char* text;
        // Text without a number counts as 0, and fractions are cut towards zero: -3.5 gives -3,
        // where rounding down would give -4.
        qint64 value;
    } numbers[] = {{"", 0}, {"8080", 8080}, {"12.9", 12}, {"-3.5", -3}, {"abc", 0}};
    for (const auto& n : numbers) {
        Dlg_Prefs* w = open();
        // The same text goes into three fields because the port and both size amounts follow one
        // reading rule.
        w->ED_ProxyPort()->setText(QString::fromLatin1(n.text));
        w->ED_Size1()->setText(QString::fromLatin1(n.text));
        w->ED_Size2()->setText(QString::fromLatin1(n.text));
        w->Push_Ok()->click();
        EXPECT_EQ(App()->Prefs_ProxyPort, n.value) << n.text;
        EXPECT_EQ(App()->Prefs_FileSize1Size, n.value) << n.text;
        EXPECT_EQ(App()->Prefs_FileSize2Size, n.value) << n.text;
        settle();
    }
    Dlg_Prefs* w = open();
    w->ED_ProxyUrl()->setText(QStringLiteral("  proxy.test "));
    w->ED_ProxyUserID()->setText(QStringLiteral(" ann  "));
    // Only the outer spaces go; the one between the words is part of the password.
    w->ED_ProxyPassword()->setText(QStringLiteral(" pass word "));
    w->ED_UserAgent()->setEditText(QStringLiteral(" My Agent "));
    w->Push_Ok()->click();
    const Main* m = App();
    // The server and the agent keep their outer spaces, so trimming must not be extended to all
    // text fields.
    EXPECT_EQ(m->Prefs_ProxyServer, QStringLiteral("  proxy.test "));
    EXPECT_EQ(m->Prefs_ProxyUserID, QStringLiteral("ann"));
    EXPECT_EQ(m->Prefs_ProxyPassword, QStringLiteral("pass word"));
    EXPECT_EQ(m->Prefs_UserAgent, QStringLiteral(" My Agent "));
}

// TAB, CR and LF never reach a stored text; the password reaches the credential store only.
TEST_F(PrefsTest, LineBreaksNeverReachStoredTextsAndThePasswordStaysOutOfTheFile) {
    Dlg_Prefs* w = open();
    // CR and LF are removed, not turned into a space, so the two lines run together as
    // "AgentX-Injected: 1".
    w->ED_UserAgent()->setEditText(QStringLiteral("Agent\r\nX-Injected: 1"));
    w->ED_ProxyUrl()->setText(QStringLiteral("proxy\n.test"));
    w->ED_ProxyUserID()->setText(QStringLiteral("an\tn"));
    w->ED_ProxyPassword()->setText(QStringLiteral("pa\nss"));
    w->ED_SkipURL()->setText(QStringLiteral("bad\tads.test"));
    w->Push_SkipAdd()->click();
    // The folder comes from the chooser, not from typing, so this checks that chosen paths are
    // cleaned too.
    chosenFolder = QStringLiteral("/tmp/odd\nfolder");
    w->PB_DownloadFolder()->click();
    // Checked before OK: the field itself already shows the cleaned text, so the user sees what
    // will be stored.
    EXPECT_EQ(w->ED_UserAgent()->currentText(), QStringLiteral("AgentX-Injected: 1"));
    w->Push_Ok()->click();
    const Main* m = App();
    EXPECT_EQ(m->Prefs_UserAgent, QStringLiteral("AgentX-Injected: 1"));
    EXPECT_EQ(m->Prefs_ProxyServer, QStringLiteral("proxy.test"));
    EXPECT_EQ(m->Prefs_ProxyUserID, QStringLiteral("ann"));
    EXPECT_EQ(m->Prefs_ProxyPassword, QStringLiteral("pass"));
    // The added rule is the last row, and column 2 holds its text.
    EXPECT_EQ(m->Prefs_URL_Skip.at(m->Prefs_URL_Skip.rowBound(), 2), QStringLiteral("badads.test"));
    EXPECT_EQ(m->Prefs_Download_Path, QStringLiteral("/tmp/oddfolder"));
    answerStore();
    EXPECT_EQ(secrets->item, QStringLiteral("pass"));
    const QByteArray file = settingsFile();
    // The key stays in the file with an empty value.
    EXPECT_TRUE(file.contains("ProxyPassword=\t\n"));
    // The search is case-sensitive, so the "Pass" in the key's own name doesn't match. A test
    // password must not occur anywhere else in the file.
    EXPECT_FALSE(file.contains("pass"));
}

// The keyring answers the launch's read after the window may already be open: the password shows when
// it comes, but never over one the user has started typing.
TEST_F(PrefsTest, AStoredPasswordThatArrivesLateShowsUnlessOneWasTyped) {
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed" : "untouched");
        // Put straight into the store, as if kept from an earlier run. Prefs_Load only asks for
        // it; the answer waits for answerStore, which is why the field is still empty when the
        // window opens.
        secrets->item = QStringLiteral("from keyring");
        App()->Prefs_Load();
        Dlg_Prefs* w = open();
        EXPECT_TRUE(w->ED_ProxyPassword()->text().isEmpty());
        // A disabled field ignores key presses, so the proxy is switched on before any typing.
        w->CK_UseProxy()->setChecked(true);
        // Real key presses make the line edit report an edit by the user; setText would not emit
        // textEdited.
        if (typed) QTest::keyClicks(w->ED_ProxyPassword(), QStringLiteral("mine"));
        answerStore();
        const QString shown = typed ? QStringLiteral("mine") : QStringLiteral("from keyring");
        EXPECT_EQ(w->ED_ProxyPassword()->text(), shown);
        w->Push_Ok()->click();
        settle();
        // OK may have queued a write of the typed password, so the store has to answer again
        // before its item is checked.
        answerStore();
        EXPECT_EQ(App()->Prefs_ProxyPassword, shown);
        EXPECT_EQ(secrets->item, shown);
    }
}

// Without a keyring the password typed in Network is kept until the application quits, and the user is
// told so once, at the first OK that could not store it.
TEST_F(PrefsTest, APasswordTheKeyringCannotKeepIsAnnouncedOnceAndKeptForTheRun) {
    PasswordNotKeptAlert::install();
    // Must be in scope before the first OK, so that the alerts of both rounds are collected.
    qvToolbox::ScopedAlertAnswer alerts;
    secrets->reachable = false;
    // Two different passwords give two changes that can't be stored, yet only one alert may
    // result.
    for (const QString& typed : {QStringLiteral("s3cret"), QStringLiteral("other")}) {
        Dlg_Prefs* w = open();
        w->CK_UseProxy()->setChecked(true);
        w->ED_ProxyUserID()->setText(QStringLiteral("ann"));
        w->ED_ProxyPassword()->setText(typed);
        w->Push_Ok()->click();
        settle();
        // The store answers only here, so the checks on the outcome have to come after this call.
        answerStore();
        EXPECT_EQ(App()->Prefs_ProxyPassword, typed);
        // The item has no value at all, which is not the same as an empty password.
        EXPECT_FALSE(secrets->item.has_value());
    }
    // Asserted, not just expected, because first() on an empty list is not allowed.
    ASSERT_EQ(alerts.alerts().size(), 1);
    const qvToolbox::AlertRequest& alert = alerts.alerts().first();
    EXPECT_EQ(alert.message,
              QStringLiteral("The proxy password could not be stored in the system's keyring."));
    EXPECT_EQ(alert.explanation,
              QStringLiteral("Harvelon keeps it only until it quits. After the next launch, "
                             "enter it again in Preferences > Network."));
    EXPECT_EQ(alert.icon, qvToolbox::kAlertIconCaution);
    // A failed write to the keyring must not make the settings file the fallback.
    EXPECT_FALSE(settingsFile().contains("s3cret") || settingsFile().contains("other"));
}

TEST_F(PrefsTest, FactorySettingsSetExactlyTheListedValues) {
    Main* m = App();
    // Moves the settings off their defaults first, so the values expected below can't simply be
    // left over from SetUp.
    setUnusualSettings(*m);
    m->Prefs_DephLevel = 500;
    Dlg_Prefs* w = open();
    // The window opened as unlimited; clearing the box and moving the slider means the button also
    // has to undo edits not yet stored.
    w->CK_DephLevel()->setChecked(false);
    w->Slider_Depth()->setValue(9);
    typeRow(w, QStringLiteral(".gif"))->setCheckState(0, Qt::Unchecked);
    w->Push_FactorSettings()->click();
    // Twice is the same as once.
    w->Push_FactorSettings()->click();
    EXPECT_TRUE(w->CK_DephLevel()->isChecked());
    // The slider rests at 0, but the ticked box decides, so OK stores 500 and not 0.
    EXPECT_EQ(w->Slider_Depth()->value(), 0);
    EXPECT_EQ(w->ST_DephValue()->text(), QStringLiteral("∞"));
    EXPECT_FALSE(w->ED_ProxyUrl()->isEnabled());
    EXPECT_EQ(typeRow(w, QStringLiteral(".gif"))->checkState(0), Qt::Checked);
    // The built-in map is in the application at once, before OK.
    EXPECT_EQ(m->etx_map.rowBound(), 101);
    w->Push_Ok()->click();

    EXPECT_EQ(m->Prefs_DephLevel, 500);
    EXPECT_EQ(m->Prefs_External_Links, 0);
    EXPECT_EQ(m->Prefs_Relink, 1);
    EXPECT_EQ(m->Prefs_OnlyDeeperURLs, 0);
    EXPECT_EQ(m->Prefs_Bandwidth, 250);
    EXPECT_EQ(m->Prefs_Connections, 6);
    EXPECT_EQ(m->Prefs_TimeOut, 10);
    EXPECT_EQ(m->Prefs_UseProxy, 0);
    EXPECT_EQ(m->Prefs_UserAgent, QStringLiteral("Mozilla/3.0 (Macintosh; I; PPC)"));
    EXPECT_EQ(m->Prefs_FileSize1, 0);
    // The size rules are switched off, yet their comparison, amount and unit go back to the
    // defaults too.
    EXPECT_EQ(m->Prefs_FileSize1Rule, 3);
    EXPECT_EQ(m->Prefs_FileSize1Size, 200);
    EXPECT_EQ(m->Prefs_FileSize1Unit, 1);
    EXPECT_EQ(m->Prefs_FileSize2, 0);
    EXPECT_EQ(m->Prefs_FileSize2Rule, 1);
    EXPECT_EQ(m->Prefs_FileSize2Size, 1);
    EXPECT_EQ(m->Prefs_FileSize2Unit, 2);
    EXPECT_EQ(m->Prefs_RebuildHierarchy, 1);
    EXPECT_EQ(m->Prefs_FileHandling, 0);
    EXPECT_EQ(m->Prefs_LogTransactions, 1);
    // OK stores these boxes as 0 or 1, so a sum of 0 means that all five are off.
    EXPECT_EQ(m->Prefs_LogURLs + m->Prefs_LogCookies + m->Prefs_LogEmails + m->Prefs_LogAllContents +
                  m->Prefs_LogDebugInfo,
              0);
    EXPECT_EQ(m->Prefs_CheckForUpdatesAtLaunch, 1);
    // This is the user's own folder, not the temporary path SetUp put in; the test only compares
    // the text.
    EXPECT_EQ(m->Prefs_Download_Path, QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/Downloads")));
    // Left alone: the proxy texts and the skip rules.
    EXPECT_EQ(m->Prefs_ProxyServer, QStringLiteral(" proxy.test "));
    // The proxy is switched off, but its details stay, so the user can turn it on again without
    // retyping them.
    EXPECT_EQ(m->Prefs_ProxyPort, 3128);
    EXPECT_EQ(m->Prefs_ProxyUserID, QStringLiteral("ann"));
    EXPECT_EQ(m->Prefs_ProxyPassword, QStringLiteral("s3cret"));
    EXPECT_EQ(m->Prefs_URL_Skip.rowBound(), 3);
    // Copied first because Map_Init overwrites the map. Equality then shows that OK stored the
    // built-in map unchanged, including the .gif row cleared earlier.
    TextGrid builtIn = m->etx_map;
    m->Map_Init();
    EXPECT_TRUE(builtIn == m->etx_map);
}

TEST_F(PrefsTest, ReloadingAnOpenWindowShowsTheSettingsAsTheyAreNow) {
    Dlg_Prefs::ReloadOpenWindow(); // no window: nothing happens
    Main* m = App();
    setUnusualSettings(*m);
    Dlg_Prefs* w = open();
    // Three rules at the start, so the count of 0 after the reload proves that the list was
    // rebuilt.
    ASSERT_EQ(w->LB_SkipList()->topLevelItemCount(), 3);
    // Settings reset elsewhere while the window is open.
    m->Prefs_Load();
    // The unusual values were never saved, so the load just above brings back the defaults from
    // SetUp's file. The 9 is set afterwards to show that a reload applies the same rule for
    // unknown values as opening does.
    m->Prefs_External_Links = 9;
    m->Map_Init();
    Dlg_Prefs::ReloadOpenWindow();
    EXPECT_EQ(w->LB_SkipList()->topLevelItemCount(), 0);
    EXPECT_TRUE(w->Radio_NoExternal()->isChecked());
    // The default period of 250 is the last table entry, so the slider moves from 70 to 100.
    EXPECT_EQ(w->Slider_Bandwidth()->value(), 100);
    EXPECT_EQ(w->Popup_Connections()->currentText(), QStringLiteral("6"));
    EXPECT_EQ(typeRow(w, QStringLiteral(".gif"))->checkState(0), Qt::Checked);
    // The reloaded map is the one Cancel keeps.
    const TextGrid now = m->etx_map;
    // If Cancel put back the map from when the window opened, rows 3 and 60 would hold 0 in column
    // 7 again and the comparison would fail.
    w->Push_Cancel()->click();
    EXPECT_TRUE(m->etx_map == now);
}
