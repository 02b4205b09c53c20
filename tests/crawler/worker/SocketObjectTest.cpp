// The worker object: its state after construction, Init, and the synchronous Connect.
#include "TransportTestSupport.h"

#include "common/Texts.h"
#include "crawler/worker/HTTP_KX_HTTPSocket.h"
#include "crawler/worker/HTTP_TimeOut.h"

#include <gtest/gtest.h>

// Builds workers straight on a TestQueueHost, with no server behind them, and checks them at three
// moments: after construction, after Init, and after a Connect that has nothing to fetch. State
// that is not public is read through the Access helper. The caller sets isLocked before Connect,
// and the results are read from the host's lists and the worker's flags at once, without waiting,
// so these tests hold only while Connect does its work before it returns.
TEST(SocketObject, ConstructionGivesTheDefaultsAndResolvesTheStartAddress) {
    TestQueueHost host;
    HTTP_Socket w("example.test/docs/index.html", 4, &host.handler);
    EXPECT_EQ(w.id, 4);
    EXPECT_EQ(w.InterfaceHandler, &host.handler);
    EXPECT_FALSE(w.isConnected);
    EXPECT_FALSE(w.isLocked);
    EXPECT_FALSE(w.isCancelled);
    EXPECT_EQ(w.LastErrorCode, 0);
    EXPECT_EQ(w.QueueIndex, 0);
    EXPECT_EQ(Access::protocol(w), "http://");
    EXPECT_EQ(w.StartAddress.host, "example.test");
    EXPECT_EQ(w.CurrentReferer, "http://example.test/docs/index.html");
    EXPECT_EQ(Access::linkReferer(w), w.CurrentReferer);
    EXPECT_EQ(Access::command(w), "GET");
    EXPECT_EQ(Access::crlf(w), "\r\n");
    // One empty entry, not an empty list: the two do not compare equal.
    EXPECT_EQ(Access::cookies(w), QStringList{QString()});
    EXPECT_TRUE(Access::regexHtml(w).startsWith("(<{-Tag-}"));

    // Settings in their order of assignment.
    EXPECT_EQ(w.settings().Prefs_TimeOut, 10);
    EXPECT_EQ(w.settings().Prefs_DepthLevel, 500);
    EXPECT_EQ(w.settings().Prefs_AllowExternalURL, 0);
    EXPECT_EQ(w.settings().Prefs_ExtractLinks, 1);
    EXPECT_EQ(w.settings().Prefs_OnlyDeeperURLs, 0);
    EXPECT_EQ(w.settings().Prefs_Relink, 1);
    EXPECT_EQ(w.settings().Prefs_HeadBeforeGet, 0);
    EXPECT_EQ(w.settings().Prefs_FileHandling, 1);
    EXPECT_TRUE(w.settings().Prefs_SaveFile);
    EXPECT_EQ(w.settings().Prefs_Download_Path, Multilingua::kDownloadsFolder());
    EXPECT_EQ(w.settings().Prefs_RebuildHierarchy, 1);
    EXPECT_EQ(w.settings().Prefs_FileSize1Unit, 1);
    EXPECT_EQ(w.settings().Prefs_FileSize2Unit, 2);
    EXPECT_EQ(w.settings().Prefs_FileSize1Size, 200);
    EXPECT_EQ(w.settings().Prefs_FileSize2Size, 1);
    EXPECT_EQ(w.settings().Prefs_FileSize1Rule, 3);
    EXPECT_EQ(w.settings().Prefs_FileSize2Rule, 1);
    EXPECT_EQ(w.settings().Prefs_LogTransactions, 1);
    EXPECT_EQ(w.settings().Prefs_UserAgent, "Mozilla/3.0 (Macintosh; I; PPC)");
    EXPECT_FALSE(w.settings().Prefs_Auth);
    EXPECT_EQ(w.settings().Prefs_etx_map.rowBound(), 0);
    EXPECT_EQ(w.settings().Prefs_etx_map.colBound(), 0);
    EXPECT_EQ(w.settings().Prefs_URL_Skip.rowBound(), 0);
    EXPECT_EQ(w.settings().Prefs_URL_Skip.colBound(), 3);

    // The time-out and the alternate transport belong to the worker and point back at it.
    ASSERT_TRUE(w.HTTPTimeOut);
    EXPECT_EQ(w.HTTPTimeOut->Target, &w);
    EXPECT_EQ(w.HTTPTimeOut->Mode(), 0); // nothing to watch before a request
    // The default time-out of 10 asserted above shows up here multiplied by 1000, so a new default
    // changes both checks.
    EXPECT_EQ(w.HTTPTimeOut->Period(), 10000);
    ASSERT_TRUE(w.HTTPKXHTTPSocket);
    EXPECT_EQ(w.HTTPKXHTTPSocket->gCaller, &w);
    EXPECT_EQ(w.HTTPKXHTTPSocket->crlf, "\r\n");
    EXPECT_FALSE(w.HTTPKXHTTPSocket->PageReceived);
}

TEST(SocketObject, InitFollowsTheCopiedHeaderPassSetting) {
    TestQueueHost host;
    HTTP_Socket w("http://example.test/", 1, &host.handler);
    // Changing the setting leaves the command at GET; the switch to HEAD comes with Init. Settings
    // that steer the first request therefore have to be in place before Init is called.
    editSettings(w, [&](CrawlSettings& prefs) { prefs.Prefs_HeadBeforeGet = 1; });
    EXPECT_EQ(Access::command(w), "GET");
    w.Init();
    EXPECT_EQ(Access::command(w), "HEAD");
}

TEST(SocketObject, ConnectRunsTheWorkersStartBeforeItReturns) {
    TestQueueHost host; // an empty queue: the worker finds no row and closes
    HTTP_Socket w("http://example.test/", 2, &host.handler);
    w.isLocked = true;
    w.Connect();
    EXPECT_EQ(host.finishes, QStringList{kErrors::kStatus_DownloadComplete()});
    EXPECT_FALSE(w.isLocked);
    EXPECT_FALSE(w.isConnected);
    // The worker's id 2 is padded to two digits, and the host is shown without the slash that
    // ended the address.
    EXPECT_TRUE(host.progress.contains(QStringLiteral("[02] ") + Multilingua::kConnectedToHost() +
                                       " \"http://example.test\""));
}

TEST(SocketObject, AWorkerWithoutCallbackObjectFailsQuietly) {
    HTTP_Socket w("http://example.test/", 1, nullptr);
    w.isLocked = true;
    w.Connect(); // the Nil Object failure is logged, nothing escapes
    // The start that failed leaves the flag set, unlike the empty queue above, where the worker
    // closes and clears it.
    EXPECT_TRUE(w.isConnected);
}
