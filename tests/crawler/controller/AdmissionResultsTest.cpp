// Admitting discovered addresses, recording results, counting, and the progress and rate display.
#include "ControllerFixture.h"

#include "crawler/worker/PictureNames.h"

#include "common/Texts.h"
#include "crawler/controller/MaskFormat.h"

using L = CrawlView::Label;

// Send_isURLDuplicate() asks and records in one call: the answer false also enters the address, so
// the order of the calls matters. The same line repeated at once gives true because the call
// before it left its mark.
TEST_F(ControllerTest, AnAddressIsAdmittedOncePerCrawl) {
    EXPECT_FALSE(h().Send_isURLDuplicate(QStringLiteral("example.com/a.html")));
    EXPECT_TRUE(h().Send_isURLDuplicate(QStringLiteral("example.com/a.html")));
    EXPECT_TRUE(h().Send_isURLDuplicate(QStringLiteral("EXAMPLE.com/A.html"))) << "letter case is ignored";
    EXPECT_FALSE(h().Send_isURLDuplicate(QStringLiteral("example.com/b.html")));
    // Letters beyond ASCII fold too, and one that folds to an ASCII letter meets that letter's address.
    EXPECT_FALSE(h().Send_isURLDuplicate(QStringLiteral("example.com/\u00e4.html")));
    EXPECT_TRUE(h().Send_isURLDuplicate(QStringLiteral("EXAMPLE.com/\u00c4.html")));
    // The plain k has to go in first. The Kelvin sign U+212A folds to that same letter, so the
    // next call meets an address already recorded although the two strings share no code point at
    // that place.
    EXPECT_FALSE(h().Send_isURLDuplicate(QStringLiteral("example.com/k.html")));
    EXPECT_TRUE(h().Send_isURLDuplicate(QStringLiteral("example.com/\u212a.html"))) << "the Kelvin sign";

    // A pause and a resume keep the record; a fresh start empties it.
    start(QStringLiteral("http://example.com/"));
    EXPECT_FALSE(h().Send_isURLDuplicate(QStringLiteral("example.com/c.html")));
    // The address was recorded while the crawl ran, so true after the resume shows that
    // Dump_Start() on a paused crawl continues it instead of starting over.
    controller->Dump_Pause();
    controller->Dump_Start();
    EXPECT_TRUE(h().Send_isURLDuplicate(QStringLiteral("example.com/c.html")));
    // The Stop ends the crawl, which makes the next start a fresh one rather than a resume. The
    // address known a moment ago then counts as new.
    controller->StopCommand();
    start(QStringLiteral("http://example.com/"));
    EXPECT_FALSE(h().Send_isURLDuplicate(QStringLiteral("example.com/c.html")));
}

// Checks how the arguments are spread over a row: the first becomes the tag, the second fills
// columns 1 and 2, the fourth goes to column 10 and the last to column 9. The row is pending and
// has no picture yet.
TEST_F(ControllerTest, NewUrlAppendsAWaitingRow) {
    h().Send_NewURL(QStringLiteral("h/p.html"), QStringLiteral("https://h/p.html"), QStringLiteral("h"),
                    QStringLiteral("https://h/"), 1);
    h().Send_NewURL(QStringLiteral("h/q.html"), QStringLiteral("http://h/q.html"), QStringLiteral("h"),
                    QString(), 0);
    // Identical to the call before it, yet it adds a third row: for a tag without a scheme,
    // keeping doubles out is left to Send_isURLDuplicate(), which the caller has to ask first.
    h().Send_NewURL(QStringLiteral("h/q.html"), QStringLiteral("http://h/q.html"), QStringLiteral("h"),
                    QString(), 0);
    ASSERT_EQ(q().count(), 3) << "NewURL itself refuses nothing";
    EXPECT_EQ(q().cell(0, 1), QStringLiteral("https://h/p.html"));
    EXPECT_EQ(q().cell(0, 2), QStringLiteral("https://h/p.html"));
    EXPECT_EQ(q().tag(0), QStringLiteral("h/p.html"));
    EXPECT_EQ(q().cell(0, 4), QStringLiteral("Queued..."));
    EXPECT_EQ(q().cell(0, 9), QStringLiteral("1"));
    EXPECT_EQ(q().cell(0, 10), QStringLiteral("https://h/"));
    EXPECT_TRUE(q().isPending(0));
    EXPECT_TRUE(q().picture(0).isEmpty());
    EXPECT_EQ(q().cell(1, 9), QStringLiteral("0"));
    EXPECT_EQ(q().cell(1, 10), QString());
}

// Here the first argument carries the scheme, unlike the tags of the test above, and such an
// address is refused when it comes again. The referrer plays no part: the second call names
// another page and the third names none, and both are dropped.
TEST_F(ControllerTest, EachRedirectTargetIsQueuedOncePerCrawl) {
    const QString target = QStringLiteral("http://h/loop.html");
    h().Send_NewURL(target, target, QStringLiteral("h"), QStringLiteral("http://h/a"), 0);
    h().Send_NewURL(target, target, QStringLiteral("h"), QStringLiteral("http://h/b"), 0);
    // Scheme and host in capitals still match the target already queued, so letter case is ignored
    // for redirect targets as well.
    h().Send_NewURL(QStringLiteral("HTTP://H/loop.html"), QStringLiteral("HTTP://H/loop.html"),
                    QStringLiteral("h"), QString(), 0);
    EXPECT_EQ(q().count(), 1) << "two pages redirecting to each other cannot grow the queue forever";
    const QString upgrade = QStringLiteral("https://h/loop.html");
    // The scheme is part of what is compared. Were it left out, a page that redirects from http to
    // its own https address would never be fetched.
    h().Send_NewURL(upgrade, upgrade, QStringLiteral("h"), target, 1);
    EXPECT_EQ(q().count(), 2) << "an upgrade to https is a target of its own";
    // A redirect target is not recorded as a discovered address.
    EXPECT_FALSE(h().Send_isURLDuplicate(QStringLiteral("h/loop.html")));
}

// One result has several effects: the row's cells and picture, the file counter, the selection and
// the progress bar. The finished state of the row is what keeps a later result from repeating
// them.
TEST_F(ControllerTest, AFetchedFileIsRecordedOnce) {
    addRows({"2", "", ""});
    h().Send_FileDownloadDone(0, QStringLiteral("text/html"), QStringLiteral("index.html"), 1536);
    EXPECT_TRUE(q().isDone(0));
    EXPECT_EQ(q().cell(0, 3), QStringLiteral("text/html"));
    // 1536 / 1024 = 1.5, shown with one decimal.
    EXPECT_EQ(q().cell(0, 4), QStringLiteral("1.5 KB"));
    EXPECT_EQ(q().picture(0), "IconOK");
    EXPECT_EQ(controller->TotalFilesDumped, 1);
    // The selection moves to the row after the finished one, here from 0 to 1.
    EXPECT_EQ(view.selectedRow, 1);
    // One of three files is 33.3 %, and the fraction is cut off.
    EXPECT_EQ(view.progress, 33);
    EXPECT_EQ(view.progressMaximum, 100);

    // A second result for a finished row changes nothing, whoever sends it.
    h().Send_FileDownloadError(0, 404, QStringLiteral("Not Found"), 4);
    h().Send_FileDownloadDone(0, QStringLiteral("image/png"), QStringLiteral("x.png"), 99);
    EXPECT_EQ(q().cell(0, 3), QStringLiteral("text/html"));
    EXPECT_EQ(controller->TotalFilesDumped, 1);
    EXPECT_EQ(view.selectedRow, 1);

    // Below one kilobyte the size is still shown in KB; the last row keeps the selection.
    h().Send_FileDownloadDone(2, QStringLiteral("text/css"), QStringLiteral("a.css"), 100);
    EXPECT_EQ(q().cell(2, 4), QStringLiteral("0.1 KB"));
    EXPECT_EQ(view.selectedRow, 2);

    // A row index outside the queue is logged by the handler and changes nothing.
    h().Send_FileDownloadDone(9, QStringLiteral("text/css"), QStringLiteral("a.css"), 100);
    // Rows 0 and 2 were counted. The repeated results for row 0 and the one for row 9 left the
    // counter alone.
    EXPECT_EQ(controller->TotalFilesDumped, 2);
}

// A failure finishes its row and raises TotalFilesDumped just as a success does, so failed files
// still move the crawl towards its end. HTTP_Errors is a separate counter, raised through
// Send_IncrementErrorCount().
TEST_F(ControllerTest, AFailedFetchCountsAsAFileNotAsAnError) {
    addRows({"1", "", ""});
    // Column 15 holds the row's state. Writing it directly in capitals sets up a finished row
    // without sending a result for it.
    q().setCell(1, 15, QStringLiteral("DONE"));
    h().Send_FileDownloadError(1, 500, QStringLiteral("Server Error"), 4);
    EXPECT_EQ(controller->TotalFilesDumped, 0) << "done in another letter case is done";
    h().Send_FileDownloadError(0, 404, QStringLiteral("Not Found"), 4);
    EXPECT_TRUE(q().isDone(0));
    // The error text takes the place of the content type, and the bracketed code in the next
    // column takes the place of the size.
    EXPECT_EQ(q().cell(0, 3), QStringLiteral("Not Found"));
    EXPECT_EQ(q().cell(0, 4), QStringLiteral("[Error 404]"));
    EXPECT_EQ(q().cell(0, 13), QStringLiteral("Error"));
    EXPECT_EQ(q().cell(0, 14), QStringLiteral("4"));
    EXPECT_EQ(q().picture(0), "IconAlert");
    EXPECT_EQ(controller->TotalFilesDumped, 1);
    EXPECT_EQ(controller->HTTP_Errors, 0);

    for (int i = 0; i < 1234; ++i)
        h().Send_IncrementErrorCount();
    EXPECT_EQ(controller->HTTP_Errors, 1234);
    EXPECT_EQ(view.label(L::ED_Errors), QStringLiteral("1234")) << "plain digits, no grouping";
    // The argument is an amount to add, not a new total: 1000 + 24 = 1024.
    h().Send_UpdateTotalDownloaded(1000);
    h().Send_UpdateTotalDownloaded(24);
    EXPECT_EQ(controller->TotalDownloaded, 1024);
}

// The bar shows a measure when the whole percentage has risen above the last one shown. Otherwise
// its maximum becomes 0, which Qt draws as a busy bar, and the last value is kept for the next
// comparison.
TEST_F(ControllerTest, ProgressBarNeverMovesBackwards) {
    addRows(QStringList(150, QString()));
    controller->TotalFilesDumped = 3; // 2 %
    controller->Interface_UpdateProgressBar();
    EXPECT_EQ(view.progress, 2);
    EXPECT_EQ(view.progressMaximum, 100);
    controller->TotalFilesDumped = 4; // still 2 %: no measure, the bar shows activity
    controller->Interface_UpdateProgressBar();
    EXPECT_EQ(view.progressMaximum, 0);
    EXPECT_EQ(view.progress, 2);
    addRows(QStringList(150, QString())); // the queue grows: 1 %
    // 4 of 300 is 1 %, below the 2 % already shown, so the bar stays busy instead of falling back.
    controller->Interface_UpdateProgressBar();
    EXPECT_EQ(view.progressMaximum, 0);
    controller->TotalFilesDumped = 9; // 3 %
    // 9 of 300 is 3 %, more than the remembered 2 %, so the maximum returns to 100 and the measure
    // is shown again.
    controller->Interface_UpdateProgressBar();
    EXPECT_EQ(view.progressMaximum, 100);
    EXPECT_EQ(view.progress, 3);
}

TEST_F(ControllerTest, ProgressReportShowsTextFileNameAndCount) {
    struct Case {
        QString text;
        QString fileName;
    };
    // The name is what follows the last slash, without blanks at the end but with those inside it.
    // A text with no slash, or with nothing after the last one, gives "/".
    const QList<Case> cases{
        {QStringLiteral("[01] Receiving: h:8080/docs/index.html"), QStringLiteral("index.html")},
        {QStringLiteral("[00] Waiting for Reply..."), QStringLiteral("/")},
        {QStringLiteral("[00] Connect: h/docs/"), QStringLiteral("/")},
        {QStringLiteral("[00] Connect: h/docs/   "), QStringLiteral("/")},
        {QStringLiteral("[00] Connect: h/a b.png "), QStringLiteral("a b.png")},
    };
    addRows({"", ""});
    // More files than the two rows, which a crawl would not reach; the number is chosen to show
    // that the count is grouped in thousands.
    controller->TotalFilesDumped = 1234;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        h().Send_UpdateProgress(c.text);
        EXPECT_EQ(view.label(L::ST_ConnectionStatus), c.text);
        EXPECT_EQ(view.label(L::ST_GeneralStatus), c.fileName);
        EXPECT_EQ(view.label(L::ST_DownloadCount), QStringLiteral("1,234/2"));
    }
    addRows({""});
    h().Send_UpdateProgress(QStringLiteral("x"));
    EXPECT_EQ(view.label(L::ST_DownloadCount), QStringLiteral("1,234/3")) << "follows the queue";
}

// The current rate is the sum of what the pool's workers hold in HTTP_Buffer, so the test sets
// buffers and a fake clock instead of fetching. The clock counts 60 ticks to the second.
TEST_F(ControllerTest, RateDisplayUnitsAndElapsedTime) {
    start(QStringLiteral("http://example.com/"));
    struct Case {
        int buffered;
        QString shown;
        QString unit;
    };
    // KB begins at 1024 bytes, but MB already at 1000 KB rather than 1024. One byte below that
    // limit still rounds to 1,000.0 KB, and the limit itself is 1000 / 1024 = 0.98, shown as 1.0
    // MB.
    const QList<Case> cases{
        {0, QStringLiteral("0"), QStringLiteral("Bytes")},
        {1023, QStringLiteral("1,023"), QStringLiteral("Bytes")},
        {1024, QStringLiteral("1.0"), QStringLiteral("KB")},
        {1000 * 1024 - 1, QStringLiteral("1,000.0"), QStringLiteral("KB")},
        {1000 * 1024, QStringLiteral("1.0"), QStringLiteral("MB")},
        {1048576 * 3 / 2, QStringLiteral("1.5"), QStringLiteral("MB")},
    };
    controller->StartChrono = 100;
    tick = 100;
    // A marker text: it survives only if the average is not written while no time has passed, when
    // the division would be by zero.
    view.labels[L::StaticRate] = QStringLiteral("old");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buffered);
        worker(0)->HTTP_Buffer = QByteArray(c.buffered, 'x');
        controller->Interface_UpdateRateData();
        EXPECT_EQ(view.label(L::StaticCurrentRate), c.shown);
        EXPECT_EQ(view.label(L::StaticText5), c.unit);
    }
    EXPECT_EQ(view.label(L::StaticTiempo), QStringLiteral("0"));
    EXPECT_EQ(view.label(L::StaticRate), QStringLiteral("old")) << "same tick as the start: rate kept";

    // An emptied pool slot adds nothing; the average rate is the crawl's bytes over its seconds.
    worker(1)->HTTP_Buffer = QByteArray(10, 'x');
    // Slot 0 still had the 1.5 MB of the last case, so a sum of 10 shows that the empty slot is
    // skipped.
    controller->HTTPSocket[0] = nullptr;
    controller->TotalDownloaded = 3 * 1024 * 1024;
    tick = 100 + 90; // 1.5 s
    controller->Interface_UpdateRateData();
    EXPECT_EQ(view.label(L::StaticCurrentRate), QStringLiteral("10"));
    // 90 ticks are 1.5 seconds, shown rounded as 2. The average uses the unrounded time: 3072 KB /
    // 1.5 = 2,048.00.
    EXPECT_EQ(view.label(L::StaticTiempo), QStringLiteral("2"));
    EXPECT_EQ(view.label(L::StaticRate), QStringLiteral("2,048.00"));
}

TEST_F(ControllerTest, IconsOfTheFileBeingFetchedAndThePadlock) {
    h().Send_UpdateSecure(true);
    EXPECT_EQ(view.canvases[CrawlView::Canvas::CV_Secure], "Icon_Locked_Grey");
    h().Send_UpdateSecure(false);
    EXPECT_TRUE(view.canvases[CrawlView::Canvas::CV_Secure].isEmpty());
    h().Send_UpdateDocumentIcon(QStringLiteral("image/png"), QStringLiteral("a.png"));
    EXPECT_TRUE(view.canvases.contains(CrawlView::Canvas::Canvas1));
}

TEST_F(ControllerTest, EachFileShowsThePictureOfItsOwnType) {
    RunSettings()->Map_Init();
    settingsChanged();
    using C = CrawlView::Canvas;
    addRows({"1", "2", "3"});
    h().Send_UpdateDocumentIcon(QStringLiteral("image/png"), QStringLiteral("a.png"));
    const QString png = view.canvases[C::Canvas1];
    EXPECT_EQ(png, PictureNames::fileType(QStringLiteral("tempfile.png")));
    h().Send_FileDownloadDone(0, QStringLiteral("text/css"), QStringLiteral("b.css"), 10);
    EXPECT_NE(view.canvases[C::Canvas1], png) << "another type, another picture";
    // The content type is empty, so the picture must come from the name alone: the query after the
    // question mark is dropped and the letter case of PNG is ignored.
    h().Send_FileDownloadDone(1, QString(), QStringLiteral("dir/C.PNG?x=1"), 10);
    EXPECT_EQ(view.canvases[C::Canvas1], png) << "the same type, the same picture";
    // A name without an extension takes the one of its content type's first row in the crawl's map.
    h().Send_UpdateDocumentIcon(QStringLiteral("image/png"), QStringLiteral("shot."));
    EXPECT_EQ(view.canvases[C::Canvas1], png);
    EXPECT_EQ(q().picture(1), "IconOK");
    // Seeded rows take their pictures the same way.
    controller->ProcessURL(QStringLiteral("http://h/p[1-1000].png"));
    // The range in brackets becomes one row per number, 1000 in all, appended after the three rows
    // already there. They take the indexes 3 to 1002.
    ASSERT_EQ(q().count(), 1003);
    EXPECT_EQ(q().picture(3), png);
    EXPECT_EQ(q().picture(1002), png);
}

// In a mask, 0 is a digit that is always written and # one that may be left out: 3 under "#.##" is
// "3", while 0 under "###,###.0" is "0.0". A # standing before a 0 is written too, as in 2,048.00.
TEST(MaskFormat, RendersTheCrawlsMasks) {
    const QLocale c = QLocale::c();
    struct Case {
        double value;
        const char* mask;
        const char* expected;
    };
    const Case cases[] = {
        {0, "###,###,###", "0"},
        {1234, "###,###,###", "1,234"},
        {1234567, "###,###,###", "1,234,567"},
        {1.5, "###,###.0", "1.5"},
        {0.09765625, "###,###.0", "0.1"},
        {0, "###,###.0", "0.0"},
        {1234.56, "###,###.#0", "1,234.56"},
        {2048, "###,###.#0", "2,048.00"},
        {1.26, "###,###,###.0", "1.3"},
        {1.2, "#.##", "1.2"},
        {3, "#.##", "3"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(FormatMask(k.value, QString::fromLatin1(k.mask), c), QString::fromLatin1(k.expected))
            << k.value << " " << k.mask;
    // The separators follow the locale asked for, also right after another one was used.
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(FormatMask(1234.5, QStringLiteral("###,###.0"), german), QStringLiteral("1.234,5"));
    EXPECT_EQ(FormatMask(1234.5, QStringLiteral("###,###.0"), c), QStringLiteral("1,234.5"));
    // Without a comma in the mask the thousands are not grouped, but the decimal sign still comes
    // from the locale.
    EXPECT_EQ(FormatMask(1234.5, QStringLiteral("#.0"), german), QStringLiteral("1234,5"));
}
