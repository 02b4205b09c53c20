// A list made in the lists window and crawled from a main window's address box, end to end against
// nginx on 127.0.0.1: the window opened from the main window's toolbar, two addresses typed into new
// rows, the list named through the marker menu, the list picked in the address box, Dump.
#include "ui/main_window/SiteCrawl.h"

#include "common/Texts.h"
#include "support/NginxServer.h"
#include "ui/lists/AddressListBox.h"
#include "ui/lists/Dlg_Lists.h"
#include "ui/lists/Toolbar_Lists.h"
#include "ui/main_window/Toolbar_Main.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writePage(const QString& root, const QString& name, const QByteArray& body) {
    QFile file(root + u'/' + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body);
}

void activate(QWidget* w) {
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 5000));
}

// Clicks a toolbar item of the lists window.
void clickListsTool(Dlg_Lists* lists, QAction* item) {
    QWidget* button = lists->ToolbarLists()->widgetForAction(item);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Clicks the list-name marker of a row.
void clickMarker(Dlg_Lists* lists, int row) {
    AddressListBox* box = lists->LB_Addresses();
    const QRect cell = box->visualRect(box->model()->index(row, 1));
    QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::NoModifier, cell.topLeft() + QPoint(5, 8));
}

} // namespace

class ListCrawlTest : public SiteCrawlTest {
protected:
    void TearDown() override {
        delete Dlg_Lists::existing();
        SiteCrawlTest::TearDown();
    }
};

TEST_F(ListCrawlTest, AListMadeInTheListsWindowIsCrawledFromTheAddressBox) {
    if (!NginxServer::isAvailable()) GTEST_SKIP() << "nginx is not installed";
    QTemporaryDir site;
    ASSERT_TRUE(site.isValid());
    writePage(site.path(), QStringLiteral("one.html"), "<html><body><a href=\"three.html\">3</a></body></html>");
    writePage(site.path(), QStringLiteral("two.html"), "<html><body>two</body></html>");
    writePage(site.path(), QStringLiteral("three.html"), "<html><body>three</body></html>");
    NginxServer server;
    ASSERT_TRUE(server.start(site.path())) << server.error().toStdString();

    useSettings(false, false);
    App()->Prefs_ExtractLinks = 0; // single pages: the list's addresses and nothing they link to
    Dlg_Harvelon* w = openActive();
    w->services().showLists = Dlg_Harvelon::SystemServices().showLists;
    clickTool(w, w->ToolbarMain()->ListsButton);
    Dlg_Lists* lists = Dlg_Lists::existing();
    ASSERT_NE(lists, nullptr);
    activate(lists);

    for (const QString& page : {QStringLiteral("/one.html"), QStringLiteral("/two.html")}) {
        clickListsTool(lists, lists->ToolbarLists()->NewButton);
        QLineEdit* editor = lists->LB_Addresses()->openEditor();
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, server.url(page));
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // The first row's list gets a name of its own through the marker's Edit... item, the second row
    // takes that name from the menu.
    lists->popUpMenu = [](QMenu& menu, const QPoint&) { return menu.actions().last(); };
    clickMarker(lists, 0);
    QLineEdit* editor = lists->LB_Addresses()->openEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("Pages"));
    QTest::keyClick(editor, Qt::Key_Return);
    lists->popUpMenu = [](QMenu& menu, const QPoint&) -> QAction* {
        for (QAction* a : menu.actions())
            if (a->text() == QLatin1String("Pages")) return a;
        return nullptr;
    };
    clickMarker(lists, 1);

    // Back in the main window, the list is offered in the address box.
    activate(w);
    QComboBox* box = w->CB_URL();
    const int row = box->findText(QStringLiteral("Pages"));
    ASSERT_GE(row, 0);
    box->showPopup();
    QAbstractItemView* view = box->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(view->model()->index(row, 0)).center());
    ASSERT_EQ(box->currentText(), QStringLiteral("Pages"));
    clickTool(w, w->ToolbarMain()->DumpButton);
    ASSERT_TRUE(waitUntilIdle(w));

    const QMap<QString, QByteArray> saved = savedFiles(downloads());
    // A server on a port of its own has a folder of its own.
    const QString folder = QStringLiteral("127.0.0.1_%1/").arg(server.port());
    EXPECT_EQ(saved.value(folder + QStringLiteral("one.html")), "<html><body><a href=\"three.html\">3</a></body></html>");
    EXPECT_EQ(saved.value(folder + QStringLiteral("two.html")), "<html><body>two</body></html>");
    EXPECT_FALSE(saved.contains(folder + QStringLiteral("three.html")));
    EXPECT_EQ(saved.size(), 2) << QStringList(saved.keys()).join(u' ').toStdString();
}
