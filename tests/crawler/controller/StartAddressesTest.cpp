// Settings snapshot, numbered ranges, address lists, history, e-mail records and the download folder.
#include "ControllerFixture.h"

#include "common/Failures.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using L = CrawlView::Label;
using T = CrawlView::Tool;

// Each row writes six settings, announces the change and reads the snapshot the controller made of
// them. The rows run on one controller, so a value left over from the row before would show as a
// mismatch.
TEST_F(ControllerTest, SnapshotDerivesItsValuesFromTheSettings) {
    // The first six numbers of a row are settings to write, the last four what the snapshot must
    // hold.
    struct Case {
        qint64 depth, connections, timeOut, size1, size2, handling;
        qint64 wantDepth, wantConnections, wantTimeOut, wantHead;
    };
    // Depth 0 becomes 500 and other depths stay. Connections lose one and are held within 0 to 14:
    // 6 gives 5, 15 and 400 give 14, 0 and -3 give 0. A time-out below 1 becomes 1. The last
    // number is 1 when either size is set or handling is 1 or 3, and 0 for handling 0 or 2 without
    // a size.
    const QList<Case> cases{
        {0, 6, 10, 0, 0, 0, 500, 5, 10, 0},  {1, 1, 30, 1, 0, 0, 1, 0, 30, 1},
        {30, 15, 5, 0, 0, 1, 30, 14, 5, 1},  {500, 6, 10, 0, 0, 3, 500, 5, 10, 1},
        {5, 6, 10, 0, 0, 2, 5, 5, 10, 0},    {5, 6, 10, 0, 1, 0, 5, 5, 10, 1},
        {5, 0, 0, 0, 0, 0, 5, 0, 1, 0},      {5, -3, -1, 0, 0, 0, 5, 0, 1, 0},
        {5, 400, 10, 0, 0, 0, 5, 14, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << "/" << c.connections << "/" << c.timeOut << "/"
                                        << c.size1 << c.size2 << c.handling);
        AppSettings& m = *RunSettings();
        m.Prefs_DephLevel = c.depth;
        m.Prefs_Connections = c.connections;
        m.Prefs_TimeOut = c.timeOut;
        m.Prefs_FileSize1 = c.size1;
        m.Prefs_FileSize2 = c.size2;
        m.Prefs_FileHandling = c.handling;
        settingsChanged();
        EXPECT_EQ(controller->settings().Prefs_DepthLevel, c.wantDepth);
        EXPECT_EQ(controller->settings().Prefs_Connections, c.wantConnections);
        EXPECT_EQ(controller->settings().Prefs_TimeOut, c.wantTimeOut);
        EXPECT_EQ(controller->settings().Prefs_HeadBeforeGet, c.wantHead);
        EXPECT_TRUE(controller->settings().Prefs_SaveFile);
    }
}

TEST_F(ControllerTest, SnapshotCopiesTablesAndRenamesOnlyWhileIdle) {
    // Some values change their name on the way: Prefs_LogURLs is read back as Prefs_LogLinks, and
    // Prefs_External_Links as Prefs_AllowExternalURL.
    AppSettings& m = *RunSettings();
    m.etx_map.redim(3, 9);
    m.etx_map.set(3, 9, QStringLiteral("5"));
    m.Prefs_LogURLs = 1;
    m.Prefs_External_Links = 2;
    // Switched on beforehand, so that the check below proves the idle window turned it off and did
    // not merely find it off.
    view.tools[T::PauseButton] = true;
    settingsChanged();
    controller->Event_Activated();
    EXPECT_EQ(controller->settings().Prefs_etx_map.rowBound(), 3);
    EXPECT_EQ(controller->settings().Prefs_etx_map.at(3, 9), QStringLiteral("5"));
    EXPECT_EQ(controller->settings().Prefs_LogLinks, 1);
    EXPECT_EQ(controller->settings().Prefs_AllowExternalURL, 2);
    EXPECT_FALSE(view.tools[T::PauseButton]);
    EXPECT_TRUE(view.tools[T::PreferencesButton]);
    // Going from 3 rows to 1 shows that the table is replaced whole: a copy cell by cell into the
    // old one would leave the bound at 3.
    m.etx_map.redim(1, 9);
    settingsChanged();
    EXPECT_EQ(controller->settings().Prefs_etx_map.rowBound(), 1) << "a shrunken map shrinks";

    start(QStringLiteral("http://example.com/"));
    // Paused is not idle: the setting goes to 0 below, but the snapshot must keep the 1 the crawl
    // started with.
    controller->Dump_Pause();
    m.Prefs_LogURLs = 0;
    settingsChanged();
    EXPECT_EQ(controller->settings().Prefs_LogLinks, 1) << "a paused crawl keeps its snapshot";
}

TEST(RangeExpansion, ExpandsNumberedRanges) {
    struct Case {
        const char* url;
        QStringList expected;
    };
    const QString h = QStringLiteral("http://h/");
    // Numbers are padded to the width of the lower bound's text, without outer blanks: 01 gives
    // two digits, 001 three, and 8 grows to 10 unpadded. "1.5" counts as 1 but is three characters
    // wide, hence 001; the eleven characters of 00000000001 are cut to a width of ten. With two
    // ranges the right one runs fastest. An empty list is expected where the first bracket is no
    // usable range: reversed, starting at 0, not numeric, or not closed.
    const QList<Case> cases{
        {"http://h/page[1-3].html", {h + "page1.html", h + "page2.html", h + "page3.html"}},
        {"http://h/[01-03]", {h + "01", h + "02", h + "03"}},
        {"http://h/[8-11]", {h + "8", h + "9", h + "10", h + "11"}},
        {"http://h/[001-3]", {h + "001", h + "002", h + "003"}},
        {"http://h/[ 1 - 3 ]", {h + "1", h + "2", h + "3"}},
        {"http://h/[1.5-3]", {h + "001", h + "002", h + "003"}},
        {"http://h/[00000000001-2]", {h + "0000000001", h + "0000000002"}},
        {"http://my-host/[1-2]/[1-3].jpg",
         {"http://my-host/1/1.jpg", "http://my-host/1/2.jpg", "http://my-host/1/3.jpg",
          "http://my-host/2/1.jpg", "http://my-host/2/2.jpg", "http://my-host/2/3.jpg"}},
        {"http://h/[1-2]/[x]", {h + "1/[x]", h + "2/[x]"}},
        {"http://h/[x]/[1-2]", {}},
        {"http://h/[5-3]", {}},
        {"http://h/[0-3]", {}},
        {"http://h/[1-0]", {}},
        {"http://h/[a-c]", {}},
        {"http://h/[-2-3]", {}},
        {"http://h/[3]", {}},
        {"http://h/a[1-3", {}},
        {"http://h/a]1-3", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CrawlController::ExpandRanges(QString::fromLatin1(c.url), false), c.expected) << c.url;
    // With true, an address without a range comes back as the only entry; the rows above pass
    // false and get an empty list when nothing expands.
    EXPECT_EQ(CrawlController::ExpandRanges(QStringLiteral("http://h/a"), true), QStringList{h + "a"});
}

TEST(RangeExpansion, RefusesRangesThatCannotBeExpandedOrAreTooLarge) {
    EXPECT_THROW(CrawlController::ExpandRanges(QStringLiteral("http://h/p[1-3[x].html"), false),
                 StackOverflowException);
    EXPECT_THROW(CrawlController::ExpandRanges(QStringLiteral("http://h/[1-9999999999]"), false),
                 OutOfBoundsException);
    // Each range is small, but together they make 400 x 400 = 160,000 addresses, over the limit of
    // 100,000.
    EXPECT_THROW(CrawlController::ExpandRanges(QStringLiteral("http://h/[1-400]/[1-400]"), false),
                 OutOfBoundsException);
    // The first range alone would pass with 60,000 numbers; the second makes it 300,000.
    EXPECT_THROW(CrawlController::ExpandRanges(QStringLiteral("http://h/[1-60000]/[1-5]/[a-b]"), false),
                 OutOfBoundsException)
        << "numbers that queue nothing still count";
    // Exactly the limit is still accepted, so the comparison must not refuse 100,000 itself.
    EXPECT_EQ(CrawlController::ExpandRanges(QStringLiteral("http://h/[1-100000]"), false).size(), 100000);
}

TEST(RangeExpansion, NumbersAreExactSixtyFourBitIntegers) {
    const QString h = QStringLiteral("http://h/p");
    // Above 2^53 a double would round; at 2^63 the conversion would overflow into a negative address.
    EXPECT_EQ(CrawlController::ExpandRanges(h + "[9007199254740993-9007199254740994]", false),
              (QStringList{h + "9007199254740993", h + "9007199254740994"}));
    // The upper bound is the largest signed 64-bit number. Expansion has to end there with two
    // addresses, as one more step would overflow.
    EXPECT_EQ(CrawlController::ExpandRanges(h + "[9223372036854775806-9223372036854775807]", false),
              (QStringList{h + "9223372036854775806", h + "9223372036854775807"}));
    // The number that does not fit stands in the upper bound, in both bounds, and in the lower
    // bound of a second range. The last of these is also reversed, and must be refused for its
    // size before it can pass as a range that merely yields nothing.
    for (const char* tooLarge : {"[1-9223372036854775808]", "[9223372036854775808-9223372036854775809]",
                                 "[1-2]/[99999999999999999999-1]"})
        EXPECT_THROW(CrawlController::ExpandRanges(h + tooLarge, false), OutOfBoundsException) << tooLarge;
}

TEST(RangeExpansion, TheCapCountsAddressesProduced) {
    const QStringList all =
        CrawlController::ExpandRanges(QStringLiteral("http://h/p[1-50000]/[1-2]/[1-1].html"), false);
    // 50,000 x 2 x 1 is exactly the cap. The three levels together run through 50,000 + 100,000 +
    // 100,000 numbers, so adding up the levels would wrongly refuse this address.
    ASSERT_EQ(all.size(), CrawlController::MaxSeededRows);
    EXPECT_EQ(all.first(), QStringLiteral("http://h/p1/1/1.html"));
    EXPECT_EQ(all.last(), QStringLiteral("http://h/p50000/2/1.html"));
    // One more number in the first range makes 100,002 addresses, the smallest step over the cap
    // that this pattern allows.
    EXPECT_THROW(CrawlController::ExpandRanges(QStringLiteral("http://h/p[1-50001]/[1-2]/[1-1].html"), false),
                 OutOfBoundsException);
    // Ranges that produce nothing are stopped, however many numbers they would run through.
    EXPECT_THROW(CrawlController::ExpandRanges(QStringLiteral("http://h/[1-99999]/[1-99999]/[5-1]"), false),
                 OutOfBoundsException);
}

TEST(RangeExpansion, SecureAddresses) {
    EXPECT_TRUE(CrawlController::URL_isSecure(QStringLiteral("HTTPS://h/")));
    EXPECT_TRUE(CrawlController::URL_isSecure(QStringLiteral("https://")));
    EXPECT_FALSE(CrawlController::URL_isSecure(QStringLiteral("http://h/")));
    EXPECT_FALSE(CrawlController::URL_isSecure(QStringLiteral(" https://h/")));
    EXPECT_FALSE(CrawlController::URL_isSecure(QStringLiteral("https:/")));
}

TEST_F(ControllerTest, ARangeStartQueuesEveryAddressAndRecordsTheTypedText) {
    start(QStringLiteral("https://h/p[1-3].html"));
    ASSERT_EQ(q().count(), 3);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(q().cell(r, 10), q().cell(r, 1));
        EXPECT_EQ(q().cell(r, 9), QStringLiteral("1"));
        EXPECT_EQ(q().tag(r), QString());
    }
    EXPECT_EQ(q().cell(1, 4), QStringLiteral("Queued..."));
    // The history opens with an empty entry at index 0, so the newest address is at 1. It is the
    // text with its brackets, not one of the three addresses made from it.
    EXPECT_EQ(RunSettings()->Url_History.value(1), QStringLiteral("https://h/p[1-3].html"));
}

TEST_F(ControllerTest, ATooLargeRangeIsRefusedLikeAnInvalidAddress) {
    // One address over the cap. The exception thrown by ExpandRanges must not leave the start: the
    // user gets one beep, the status text and an idle window.
    start(QStringLiteral("http://h/[1-100001]"));
    EXPECT_EQ(controller->State(), CrawlState::Idle);
    EXPECT_EQ(q().count(), 0);
    EXPECT_EQ(view.beeps, 1);
    EXPECT_EQ(view.label(L::ST_GeneralStatus), QStringLiteral("Your URL address is not valid!"));
}

TEST_F(ControllerTest, ARangeNumberBeyondSixtyFourBitsIsRefusedLikeAnInvalidAddress) {
    // The lower bound is the last number that fits and the upper bound the first that does not, so
    // both have to be checked.
    start(QStringLiteral("http://h/p[9223372036854775807-9223372036854775808]"));
    EXPECT_EQ(controller->State(), CrawlState::Idle);
    EXPECT_EQ(q().count(), 0);
    EXPECT_EQ(view.beeps, 1);
    EXPECT_EQ(view.label(L::ST_GeneralStatus), QStringLiteral("Your URL address is not valid!"));
}

// The start must accept the same number of rows as ExpandRanges does. Row 1 holds p1/2, not p2/1,
// because the queue keeps the order in which the right-hand range runs fastest.
TEST_F(ControllerTest, ANestedRangeUpToTheCapIsQueuedWhole) {
    start(QStringLiteral("http://h/p[1-50000]/[1-2]/[1-1].html"));
    EXPECT_EQ(controller->State(), CrawlState::Running);
    ASSERT_EQ(q().count(), CrawlController::MaxSeededRows);
    EXPECT_EQ(q().cell(1, 1), QStringLiteral("http://h/p1/2/1.html"));
}

TEST_F(ControllerTest, ARangeThatCannotBeExpandedEndsTheStartCleanly) {
    start(QStringLiteral("http://h/p[1-3[x].html"));
    EXPECT_EQ(controller->State(), CrawlState::Idle);
    EXPECT_EQ(q().count(), 0);
    // A start that fails part of the way must leave no activity held and the address field
    // enabled, or the window would stay locked with no crawl to end.
    EXPECT_FALSE(controller->ActivityHeld());
    EXPECT_TRUE(view.addressEnabled);
    EXPECT_EQ(view.label(L::ST_GeneralStatus), QStringLiteral("Your URL address is not valid!"));
}

// List names match whatever their case, so "Sites", "SITES" and "sites" are one list, but a
// trailing blank makes another name. The disabled entry is passed over, the range gives three
// rows, and the address listed twice is queued twice: 1 + 3 + 1 = 5.
TEST_F(ControllerTest, AListStartQueuesItsEnabledEntriesInOrder) {
    addListEntry(QStringLiteral("http://a/"), QStringLiteral("Other"), true);
    addListEntry(QStringLiteral("http://x/first"), QStringLiteral("Sites"), false);
    addListEntry(QStringLiteral("http://x/"), QStringLiteral("Sites"), true);
    addListEntry(QStringLiteral("http://y/[1-3].html"), QStringLiteral("SITES"), true);
    addListEntry(QStringLiteral("http://x/"), QStringLiteral("sites"), true);
    EXPECT_TRUE(controller->List_IsValid(QStringLiteral("sItEs")));
    EXPECT_FALSE(controller->List_IsValid(QStringLiteral("Sites ")));
    EXPECT_EQ(controller->List_GetFirstURL(QStringLiteral("sites")), QStringLiteral("http://x/"));

    start(QStringLiteral("sites"));
    ASSERT_EQ(q().count(), 5);
    const QStringList expected{"http://x/", "http://y/1.html", "http://y/2.html", "http://y/3.html",
                               "http://x/"};
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(q().cell(r, 1), expected[r]);
    EXPECT_EQ(controller->Status_List, QStringLiteral("sites"));
    EXPECT_EQ(controller->Status_StartURL, QStringLiteral("http://x/"));
    // The one entry is the empty one at index 0.
    EXPECT_EQ(RunSettings()->Url_History.size(), 1) << "a list start records no history";
    EXPECT_EQ(q().cell(0, 15), QStringLiteral("0"));
}

TEST_F(ControllerTest, ListedAndRangedStartAddressesAreReadAsABrowserReadsThem) {
    // A "\" before the query is a "/": it ends the authority, so "@y" names no host.
    addListEntry(QStringLiteral("http://x:81\\@y/"), QStringLiteral("Odd"), true);
    // Only the backslash before the "?" is turned; the one in the query stays. The range must
    // still expand in the address read this way.
    addListEntry(QStringLiteral("http://z\\p[1-2].html?q=\\"), QStringLiteral("Odd"), true);
    start(QStringLiteral("odd"));
    ASSERT_EQ(q().count(), 3);
    const QStringList expected{"http://x:81/@y/", "http://z/p1.html?q=\\", "http://z/p2.html?q=\\"};
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(q().cell(r, 1), expected[r]);
    // The start address is kept as it was read, not as it was written in the list.
    EXPECT_EQ(controller->Status_StartURL, QStringLiteral("http://x:81/@y/"));
}

TEST_F(ControllerTest, AListWithoutEnabledEntriesIsNoStartAddress) {
    addListEntry(QStringLiteral("http://x/"), QStringLiteral("Off"), false);
    // The name is known although nothing in the list can be started, so List_IsValid alone does
    // not allow a start: the empty first address has to stop it.
    EXPECT_TRUE(controller->List_IsValid(QStringLiteral("off")));
    EXPECT_EQ(controller->List_GetFirstURL(QStringLiteral("off")), QString());
    start(QStringLiteral("off"));
    EXPECT_EQ(controller->State(), CrawlState::Idle);
    EXPECT_EQ(q().count(), 0);
    EXPECT_EQ(view.beeps, 1);
    EXPECT_EQ(view.label(L::ST_GeneralStatus), QStringLiteral("Your URL address is not valid!"));
}

TEST_F(ControllerTest, HistoryKeepsNewestFirstWithoutDuplicates) {
    controller->URLHistory_Add(QStringLiteral("http://a/"));
    EXPECT_EQ(RunSettings()->Url_History, (QStringList{"", "http://a/"}));
    // The menu shows the addresses, an empty row as a separator and the command to clear them; the
    // history's own empty first entry is not shown.
    EXPECT_EQ(view.rows, (QStringList{"http://a/", "", "Clear Menu"}));
    controller->URLHistory_Add(QStringLiteral("http://b/"));
    view.rows.clear();
    controller->Status_UserURL = QStringLiteral("HTTP://A/");
    controller->URLHistory_Add(QStringLiteral("HTTP://A/"));
    EXPECT_EQ(RunSettings()->Url_History, (QStringList{"", "http://b/", "http://a/"}))
        << "a known address keeps its place";
    EXPECT_TRUE(view.rows.isEmpty()) << "rows are not rebuilt";
    EXPECT_EQ(view.address, QStringLiteral("HTTP://A/"));
    EXPECT_EQ(view.selectionStart, 0);
    EXPECT_EQ(view.selectionLength, 9);

    // With the two addresses from above, 32 have been added, but only 25 are kept behind the empty
    // entry, 26 in all. n29 is then at index 1 and n5 at index 25; the older ones fell off the
    // end.
    for (int i = 0; i < 30; ++i)
        controller->URLHistory_Add(QStringLiteral("http://n%1/").arg(i));
    EXPECT_EQ(RunSettings()->Url_History.size(), 26);
    EXPECT_EQ(RunSettings()->Url_History[1], QStringLiteral("http://n29/"));
    EXPECT_EQ(RunSettings()->Url_History[25], QStringLiteral("http://n5/"));
}

// A list gets a row only through an enabled entry, so Work is missing. "news" and the second
// "News" fold into the first. " <News> " is another name and keeps its blanks, while a name of
// blanks only is left out.
TEST_F(ControllerTest, HistoryRowsShowListNamesOnce) {
    addListEntry(QStringLiteral("http://1/"), QStringLiteral("News"), true);
    addListEntry(QStringLiteral("http://2/"), QStringLiteral("Work"), false);
    addListEntry(QStringLiteral("http://3/"), QStringLiteral("news"), true);
    addListEntry(QStringLiteral("http://4/"), QStringLiteral("News"), true);
    addListEntry(QStringLiteral("http://5/"), QStringLiteral(" <News> "), true);
    addListEntry(QStringLiteral("http://6/"), QStringLiteral("   "), true);
    controller->URLHistory_Load();
    EXPECT_EQ(view.rows, (QStringList{"News", " <News> ", "", "Clear Menu"}))
        << "no empty row before the names without history";
    // Addresses are trimmed for the menu and blank ones skipped. Now that there is an address row,
    // a separator stands before the list names too.
    RunSettings()->Url_History = QStringList{"", "  http://t/  ", "   "};
    controller->URLHistory_Load();
    EXPECT_EQ(view.rows, (QStringList{"http://t/", "", "News", " <News> ", "", "Clear Menu"}));
    RunSettings()->Url_History = QStringList{""};
    // An empty grid takes away the list names as well: with nothing to show, even the clear
    // command is left out.
    RunSettings()->Prefs_URL_List = TextGrid(0, 5);
    controller->URLHistory_Load();
    EXPECT_TRUE(view.rows.isEmpty());
}

TEST_F(ControllerTest, EmailAddressesAreAnsweredNewOncePerWindow) {
    // Asking also records: the first question answers false and enters the address, so the same
    // question then answers true. Case is ignored, but the trailing blank in the last one makes it
    // a new address.
    EXPECT_FALSE(h().Send_isEmailDuplicate(QStringLiteral("Ann@Example.com"), QString(), QString()));
    EXPECT_TRUE(h().Send_isEmailDuplicate(QStringLiteral("Ann@Example.com"), QString(), QString()));
    EXPECT_TRUE(h().Send_isEmailDuplicate(QStringLiteral("ann@example.COM"), QString(), QString()));
    EXPECT_FALSE(h().Send_isEmailDuplicate(QStringLiteral("ann@example.com "), QString(), QString()));

    // A normal fresh start keeps the record; a start with the Command key empties it and forces harvesting.
    start(QStringLiteral("http://example.com/"));
    controller->StopCommand();
    EXPECT_TRUE(h().Send_isEmailDuplicate(QStringLiteral("Ann@Example.com"), QString(), QString()));
    EXPECT_EQ(controller->settings().Prefs_LogEmails, 0);
    view.commandKey = true;
    start(QStringLiteral("http://example.com/"));
    EXPECT_EQ(controller->settings().Prefs_LogEmails, 1);
    EXPECT_EQ(worker(0)->settings().Prefs_LogEmails, 1);
    EXPECT_FALSE(h().Send_isEmailDuplicate(QStringLiteral("Ann@Example.com"), QString(), QString()));
    controller->Dump_Pause();
    // The key is released before resuming, so the 1 that follows has to come from the paused crawl
    // and not from the key.
    view.commandKey = false;
    controller->Dump_Start();
    EXPECT_EQ(worker(0)->settings().Prefs_LogEmails, 1) << "a resume goes on harvesting";
    controller->StopCommand();
    EXPECT_EQ(controller->settings().Prefs_LogEmails, 0) << "for that crawl only";
}

TEST_F(ControllerTest, EmailAddressesWithBlanksOrControlCharactersAreNeverValid) {
    // The address with the control character is written as two literals because a hex escape takes
    // in every hex digit after it: in one literal, the "a" of "ample" would become part of the
    // character.
    for (const char* bad :
         {"a b@example.com", "ann@example.com\nbob@example.com", "ann@exa\tmple.com", "ann@example.com\r",
          "ann@ex\x01"
          "ample.com",
          "no-at-sign.com"})
        EXPECT_FALSE(h().Send_isEmailValid(QString::fromLatin1(bad), QString(), QString(), 0)) << bad;
    // One ordinary address must pass, or a check that refuses everything would satisfy the loop.
    EXPECT_TRUE(h().Send_isEmailValid(QStringLiteral("ann@example.com"), QStringLiteral("p"),
                                      QStringLiteral("t"), 3));
}

TEST_F(ControllerTest, DumpTypeIsShownAndKeptPerWindow) {
    struct Case {
        qint64 value;
        QString caption;
        QString picture;
    };
    // Only 1 selects the web site; 7 shows that a value outside 0 and 1 falls back to the single
    // page.
    for (const Case& c : QList<Case>{{1, QStringLiteral("Web Site"), QStringLiteral("Icon_Menu_Server")},
                                     {0, QStringLiteral("This Page"), QStringLiteral("Icon_Menu_WebPage")},
                                     {7, QStringLiteral("This Page"), QStringLiteral("Icon_Menu_WebPage")}}) {
        RunSettings()->Prefs_ExtractLinks = c.value;
        controller->Event_Opening();
        EXPECT_EQ(view.label(L::StaticText10), c.caption);
        EXPECT_EQ(view.canvases[CrawlView::Canvas::Canvas3], c.picture);
    }
    controller->SetDumpType(1);
    EXPECT_EQ(view.label(L::StaticText10), QStringLiteral("Web Site"));
    // The loop left 7 in the settings, so the 1 read afterwards shows that closing the window
    // writes its own choice back.
    controller->Event_Closing();
    EXPECT_EQ(RunSettings()->Prefs_ExtractLinks, 1);
}

TEST_F(ControllerTest, DownloadFolderIsCreatedAndOnlyAFolderIsOpened) {
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/Downloads");
    RunSettings()->Prefs_Download_Path = folder;
    settingsChanged();
    controller->ShowDownloadFolder();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Compared in canonical form, since the path of the temporary folder may itself go through a
    // link.
    EXPECT_EQ(view.openedFolders, QStringList{QFileInfo(folder).canonicalFilePath()});

    // A file at that path, a folder whose parent is missing and a relative path are never opened.
    QFile file(root.path() + QStringLiteral("/program"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const QString& path :
         {file.fileName(), root.path() + QStringLiteral("/a/b"), QStringLiteral("relative")}) {
        // Emptied in each round, so that a folder opened earlier cannot hide or fake a result.
        view.openedFolders.clear();
        RunSettings()->Prefs_Download_Path = path;
        settingsChanged();
        controller->ShowDownloadFolder();
        EXPECT_TRUE(view.openedFolders.isEmpty()) << path.toStdString();
    }
    // Only the last folder of the path may be created. Making the missing parent as well would
    // leave folders behind at a mistyped path.
    EXPECT_FALSE(QFileInfo::exists(root.path() + QStringLiteral("/a")));
}

TEST_F(ControllerTest, AStartAddressOfAnotherSchemeIsRefusedLikeAnInvalidOne) {
    const struct {
        const char* address;
        bool starts;
    } cases[] = {
        {"ftp://files.example.com/pub/", false},
        {"FTP://files.example.com/", false},
        {"file:///etc/passwd", false},
        {"file:/etc/passwd", false},
        {"mailto:ann@example.com", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<p>x</p>", false},
        {"ws://example.com/socket", false},
        {"tel:5551234", false},
        {"news:comp.lang.c", false},
        {"  ftp://padded.example.com/", false},
        {"http://example.com/", true},
        {"HTTPS://example.com/a", true},
        {"example.com/page.html", true},
        {"abc", true},
        {"localhost:8080/index.html", true},
        {"example.com:8080", true},
        {"ann:secret@example.com/", true},
        {"http://example.com/[1-2].html", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // All cases share one view, so the beep is counted from here and not from zero.
        const int beeps = view.beeps;
        start(QString::fromUtf8(c.address));
        EXPECT_EQ(controller->State() == CrawlState::Running, c.starts);
        if (c.starts) {
            // The next address has to be tried from an idle controller.
            controller->StopCommand();
            continue;
        }
        EXPECT_EQ(view.beeps, beeps + 1);
        EXPECT_EQ(view.label(L::ST_GeneralStatus), QStringLiteral("Your URL address is not valid!"));
        // As many empty places as there are places in all means that no worker was left behind.
        EXPECT_EQ(controller->HTTPSocket.count(nullptr), controller->HTTPSocket.size()) << "no worker runs";
        EXPECT_FALSE(RunSettings()->Url_History.contains(QString::fromUtf8(c.address).trimmed()));
    }
}
