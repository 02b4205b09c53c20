#pragma once
// Whole crawls driven through a main window the way a user drives it (mouse clicks on the controls,
// typed text, menu shortcuts), against nginx serving a site on 127.0.0.1, and what is needed to judge
// the download folder afterwards: the saved files and the links of the saved pages.

#include "WindowFixture.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class QAction;

class SiteCrawlTest : public WindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The crawl settings these tests run with (the window takes them when it is activated while idle):
    // the built-in file-type map, no transaction log, six connections, files that exist get a new name
    // (so a file saved twice shows up as a second file) unless fileHandling says otherwise.
    void useSettings(bool hierarchy, bool relink, qint64 fileHandling = 2);

    // A shown, active window that has taken the settings.
    Dlg_Harvelon* openActive();
    // Picks "Web Site" in the pop-up of the double arrow beside the address box.
    void chooseWholeSite(Dlg_Harvelon* w);
    // Clicks into the address box and types the text.
    static void typeAddress(Dlg_Harvelon* w, const QString& text);
    // Clicks the toolbar button of the item.
    static void clickTool(Dlg_Harvelon* w, QAction* item);
    // Presses Ctrl+key in the window (the menu items' shortcuts).
    static void pressCommand(Dlg_Harvelon* w, Qt::Key key);
    // Waits (bounded) for the crawl to end; a crawl that does not end is ended silently.
    static bool waitUntilIdle(Dlg_Harvelon* w, int milliseconds = 60000);

    // Every file below folder, by path relative to it, with its content.
    static QMap<QString, QByteArray> savedFiles(const QString& folder);

    QString downloads() const;

private:
    struct Saved;
    std::shared_ptr<Saved> m_saved;
};

// The links of saved pages as a browser reading the download folder would follow them.
struct LinkCheck {
    int pages = 0;          // saved pages read
    int local = 0;          // links to the site itself (no scheme, no mail, not only a fragment)
    int resolved = 0;       // local links that reach a saved file
    QStringList unresolved; // "page -> link" for the others

    // Reads every .html/.htm file below root and follows the SRC, HREF and BACKGROUND values of its
    // tags (double-quoted, single-quoted or bare), relative to the page's folder.
    static LinkCheck run(const QString& root);
    QString summary() const;
};
