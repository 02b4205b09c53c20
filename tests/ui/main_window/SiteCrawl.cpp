/*
 * Puts the application's shared settings into a known state for a test, drives a main window with
 * synthetic clicks and keys, and reads back what a crawl left on disk. SetUp copies the settings
 * and TearDown puts them back once the windows are gone. In between, useSettings has to run before
 * openActive, because the window takes the settings on activation. The input helpers then start
 * and steer the crawl, and waitUntilIdle lets it finish. After that, savedFiles and LinkCheck::run
 * judge the download folder from the files alone, without asking the window.
 */
#include "SiteCrawl.h"

#include "common/Texts.h"
#include "ui/main_window/PictureCanvas.h"
#include "ui/main_window/Toolbar_Main.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>

// Filled by position in SetUp, so the order here must match the initializer there. The numbers all
// share one type, so two swapped entries would compile and restore the wrong settings. A new
// setting needs a member here, a value in SetUp and an assignment in TearDown.
struct SiteCrawlTest::Saved {
    TextGrid map;
    qint64 handling, hierarchy, relink, depth, external, deeper, connections, timeOut, bandwidth, history,
        logTransactions, logLinks, logCookies, logEmails, logContents, logDebug, extractLinks;
    QString userAgent;
};

void SiteCrawlTest::SetUp() {
    WindowTest::SetUp();
    const Main& m = *App();
    // The header only declares Saved. A shared_ptr allows that, because it keeps the deleter made
    // here, where the type is complete.
    m_saved = std::make_shared<Saved>(
        Saved{m.etx_map, m.Prefs_FileHandling, m.Prefs_RebuildHierarchy, m.Prefs_Relink, m.Prefs_DephLevel,
              m.Prefs_External_Links, m.Prefs_OnlyDeeperURLs, m.Prefs_Connections, m.Prefs_TimeOut,
              m.Prefs_Bandwidth, m.Prefs_HistoryMaximun, m.Prefs_LogTransactions, m.Prefs_LogURLs,
              m.Prefs_LogCookies, m.Prefs_LogEmails, m.Prefs_LogAllContents, m.Prefs_LogDebugInfo,
              m.Prefs_ExtractLinks, m.Prefs_UserAgent});
}

void SiteCrawlTest::TearDown() {
    // The windows go first: a crawl still running must not read settings that change under it.
    WindowTest::TearDown();
    Main& m = *App();
    const Saved& s = *m_saved;
    m.etx_map = s.map;
    m.Prefs_FileHandling = s.handling;
    m.Prefs_RebuildHierarchy = s.hierarchy;
    m.Prefs_Relink = s.relink;
    m.Prefs_DephLevel = s.depth;
    m.Prefs_External_Links = s.external;
    m.Prefs_OnlyDeeperURLs = s.deeper;
    m.Prefs_Connections = s.connections;
    m.Prefs_TimeOut = s.timeOut;
    m.Prefs_Bandwidth = s.bandwidth;
    m.Prefs_HistoryMaximun = s.history;
    m.Prefs_LogTransactions = s.logTransactions;
    m.Prefs_LogURLs = s.logLinks;
    m.Prefs_LogCookies = s.logCookies;
    m.Prefs_LogEmails = s.logEmails;
    m.Prefs_LogAllContents = s.logContents;
    m.Prefs_LogDebugInfo = s.logDebug;
    m.Prefs_ExtractLinks = s.extractLinks;
    m.Prefs_UserAgent = s.userAgent;
}

QString SiteCrawlTest::downloads() const {
    return dir.path() + QStringLiteral("/Downloads");
}

void SiteCrawlTest::useSettings(bool hierarchy, bool relink, qint64 fileHandling) {
    Main& m = *App();
    m.Map_Init();
    m.Prefs_Download_Path = downloads();
    m.Prefs_FileHandling = fileHandling;
    m.Prefs_RebuildHierarchy = hierarchy ? 1 : 0;
    m.Prefs_Relink = relink ? 1 : 0;
    m.Prefs_DephLevel = 0;
    m.Prefs_External_Links = 0;
    m.Prefs_OnlyDeeperURLs = 0;
    m.Prefs_Connections = 6;
    m.Prefs_TimeOut = 10;
    m.Prefs_Bandwidth = 20;
    m.Prefs_HistoryMaximun = 25;
    m.Prefs_LogTransactions = 0;
    m.Prefs_LogURLs = 0;
    m.Prefs_LogCookies = 0;
    m.Prefs_LogEmails = 0;
    m.Prefs_LogAllContents = 0;
    m.Prefs_LogDebugInfo = 0;
    m.Prefs_UserAgent = QStringLiteral("Mozilla/3.0 (Macintosh; I; PPC)");
}

Dlg_Harvelon* SiteCrawlTest::openActive() {
    Dlg_Harvelon* w = open();
    w->show();
    w->activateWindow();
    // The offscreen platform activates at once; the snapshot is taken on activation either way.
    if (!QTest::qWaitForWindowActive(w, 2000)) w->Event_Activated();
    return w;
}

void SiteCrawlTest::chooseWholeSite(Dlg_Harvelon* w) {
    // Set before the click, because mouseClick delivers its events before it returns. The entry is
    // found by its text, so its position in the menu does not matter.
    menuAnswer = [](QMenu& menu) -> QAction* {
        for (QAction* a : menu.actions())
            if (a->text() == Multilingua::kWebSite()) return a;
        return nullptr;
    };
    QTest::mouseClick(w->Canvas2(), Qt::LeftButton, Qt::NoModifier, QPoint(6, 7));
    menuAnswer = nullptr;
}

void SiteCrawlTest::typeAddress(Dlg_Harvelon* w, const QString& text) {
    QLineEdit* edit = w->CB_URL()->lineEdit();
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(10, edit->height() / 2));
    QTest::keyClicks(edit, text);
}

void SiteCrawlTest::clickTool(Dlg_Harvelon* w, QAction* item) {
    QWidget* button = w->ToolbarMain()->widgetForAction(item);
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

void SiteCrawlTest::pressCommand(Dlg_Harvelon* w, Qt::Key key) {
    QWidget* target = QApplication::focusWidget();
    // Without a focused widget, or with the focus in another window, the key goes to the window
    // itself.
    if (!target || target->window() != w) target = w;
    QTest::keyClick(target, key, Qt::ControlModifier);
}

bool SiteCrawlTest::waitUntilIdle(Dlg_Harvelon* w, int milliseconds) {
    // qWaitFor keeps processing events while it waits, which lets the crawl advance.
    const bool ended = QTest::qWaitFor([&] { return w->Crawl()->State() == CrawlState::Idle; }, milliseconds);
    // The result stays false, so the caller still sees the timeout even though the crawl has been
    // ended.
    if (!ended) w->Crawl()->EndCrawlSilently();
    w->Crawl()->model()->flush();
    return ended;
}

// The map is sorted by path, so the key lists of two calls can be compared directly. Hidden files
// count too.
QMap<QString, QByteArray> SiteCrawlTest::savedFiles(const QString& folder) {
    QMap<QString, QByteArray> files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened still gets an entry, with empty content, so the number of
        // files stays right.
        files.insert(root.relativeFilePath(path),
                     file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return files;
}

// ---- Link check ------------------------------------------------------------------------------------------

LinkCheck LinkCheck::run(const QString& root) {
    LinkCheck check;
    // One group for each way of quoting: double, single or bare.
    static const QRegularExpression attribute(
        QStringLiteral(R"re(\b(?:href|src|background)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))re"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    // Resolved through symbolic links like the targets below, so that the prefix test compares
    // like with like.
    const QString top = QFileInfo(root).canonicalFilePath();
    QDirIterator it(root, {QStringLiteral("*.html"), QStringLiteral("*.htm")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString page = it.next();
        QFile file(page);
        // An unreadable page is left out of the page count as well.
        if (!file.open(QIODevice::ReadOnly)) continue;
        ++check.pages;
        const QString text = QString::fromUtf8(file.readAll());
        const QString folder = QFileInfo(page).absolutePath();
        for (auto m = attribute.globalMatch(text); m.hasNext();) {
            const QRegularExpressionMatch match = m.next();
            // Only one group takes part in a match and the others are empty, so joining them gives
            // the value.
            QString link = match.captured(1) + match.captured(2) + match.captured(3);
            link = link.trimmed();
            // Fragments of the page itself, other hosts (scheme or "//") and mail are no files here.
            if (link.isEmpty() || link.startsWith(QLatin1Char('#')) || link.startsWith(QLatin1String("//")) ||
                scheme.match(link).hasMatch())
                continue;
            ++check.local;
            // The fragment goes first, then the query: "faq.html?x=1#top" becomes "faq.html". A
            // bare "?x=1" leaves nothing, so the target is the page's folder, which is not a file,
            // and the link counts as unresolved.
            const QString path = link.section(QLatin1Char('#'), 0, 0).section(QLatin1Char('?'), 0, 0);
            // A link from the root of the disk leaves the downloaded copy.
            const QFileInfo target(path.startsWith(QLatin1Char('/')) ? QString()
                                                                     : folder + QLatin1Char('/') + path);
            // Collapses "..": from docs/guide, "../faq.html" becomes docs/faq.html. It is empty
            // for a missing file. The slash added to top keeps a sibling such as "Downloads2" from
            // passing as "Downloads".
            const QString canonical = target.canonicalFilePath();
            if (!path.startsWith(QLatin1Char('/')) && target.isFile() &&
                canonical.startsWith(top + QLatin1Char('/')))
                ++check.resolved;
            else
                check.unresolved.append(QDir(root).relativeFilePath(page) + QStringLiteral(" -> ") + link);
        }
    }
    return check;
}

// Each local link is either resolved or listed as unresolved, so the difference equals the length
// of that list: 25 local and 23 resolved leave 2.
QString LinkCheck::summary() const {
    return QStringLiteral("%1 pages, %2 local links, %3 resolve to saved files, %4 do not")
        .arg(pages)
        .arg(local)
        .arg(resolved)
        .arg(local - resolved);
}
