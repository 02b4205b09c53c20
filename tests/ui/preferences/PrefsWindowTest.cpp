// The window's frame: one shared instance, its controls by name at their design places, the toolbar,
// the captions that must not clip, and every way the window ends.
#include "PrefsFixture.h"

#include "app/Menu.h"
#include "common/desktop/qvToolboxDesktop.h"
#include "ui/preferences/Toolbar_Prefs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest/QTest>

namespace {
// Drives the real window through its accessors, then reads back geometry, the current pane, the
// values held by App() and the bytes of the settings file. Positions are translated into the
// coordinates of Content(), so that controls on different panes can be compared with one set of
// design numbers. Values the window should show are put into App() before open(). Tests that end
// the window call settle() before they check that the object is gone or the map is restored.
QRect inContent(Dlg_Prefs* w, QWidget* control) {
    return QRect(control->mapTo(w->Content(), QPoint(0, 0)), control->size());
}
} // namespace

TEST_F(PrefsTest, OneSharedWindowAndANewOneAfterItCloses) {
    Dlg_Prefs* w = open();
    EXPECT_EQ(open(), w);
    EXPECT_EQ(Dlg_Prefs::existing(), w);
    EXPECT_TRUE(w->isVisible());
    // The QPointer turns null when the window is destroyed, so the later check never reads through
    // the dangling w.
    QPointer<Dlg_Prefs> first(w);
    w->Push_Cancel()->click();
    // The window stops being the shared one at once, before settle() has run; a request made in
    // between must not receive the closing window.
    EXPECT_EQ(Dlg_Prefs::existing(), nullptr);
    settle();
    EXPECT_TRUE(first.isNull());
    Dlg_Prefs* second = open();
    // Only non-null is checked: the new window may be allocated at the address of the old one, so
    // comparing the pointers would prove nothing.
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(second->TabPanel1()->currentIndex(), 0);
}

TEST_F(PrefsTest, BuildingRunsNoEventLoopAndTheWindowIsSharedFromTheStart) {
    // A request queued before the window is built runs only after the building has finished.
    bool ran = false;
    Dlg_Prefs* seen = nullptr;
    // A zero timer fires only when events are processed. If building did process them, this call
    // to instance() would arrive in the middle of construction, and ran would already be true
    // after open().
    QTimer::singleShot(0, qApp, [&] {
        ran = true;
        seen = Dlg_Prefs::instance();
    });
    Dlg_Prefs* w = open();
    EXPECT_FALSE(ran);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
    EXPECT_EQ(seen, w);
}

TEST_F(PrefsTest, WindowDesignAndWindowLevelControls) {
    Dlg_Prefs* w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Preferences"));
    EXPECT_EQ(w->Content()->size(), QSize(466, 426));
    // Equal minimum and maximum sizes are what fix the window's size.
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "not resizable";
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(inContent(w, w->TabPanel1()), QRect(11, 10, 435, 364));
    EXPECT_EQ(w->TabPanel1()->count(), 5);
    EXPECT_EQ(inContent(w, w->Push_Cancel()), QRect(251, 386, 90, 20));
    EXPECT_EQ(inContent(w, w->Push_Ok()), QRect(350, 386, 90, 20));
    EXPECT_TRUE(w->Push_Ok()->isDefault());
    EXPECT_FALSE(w->Push_FactorSettings()->isDefault());
    // In a dialog an autoDefault button becomes the default while it has the focus. With that off,
    // Return stays with OK wherever the focus is.
    EXPECT_FALSE(w->Push_FactorSettings()->autoDefault());
    EXPECT_EQ(w->Push_FactorSettings()->x(), 22);
    // A lower bound and not an exact width, since the text's width depends on the font in use.
    EXPECT_GE(w->Push_FactorSettings()->width(),
              qvToolbox::Graph_GetTextSizeinPixels(QStringLiteral("Factory Settings"), QString(), 0, false) + 40);
    EXPECT_FALSE(w->ToolbarSeparator()->isVisible());
    // At x 880 and a negative y this control lies outside the 466 by 426 content, which is why the
    // clipping test below passes over it.
    EXPECT_EQ(w->ToolbarSeparator()->geometry(), QRect(880, -35, 40, 21));
}

TEST_F(PrefsTest, EveryControlIsAChildUnderItsNameOnItsPane) {
    Dlg_Prefs* w = open();
    int count = 0;
// The macro turns each listed name into an accessor call and a string, so the accessor and the
// object name cannot drift apart unnoticed. The ASSERT ends the test at the first null control.
#define HV_CHECK(Type, Name)                                                                                 \
    ++count;                                                                                                 \
    ASSERT_NE(w->Name(), nullptr) << #Name;                                                                  \
    EXPECT_EQ(w->findChild<QObject*>(QStringLiteral(#Name)), w->Name()) << #Name;
    HV_PREFS_CONTROLS(HV_CHECK)
#undef HV_CHECK
    EXPECT_EQ(count, 93);
    // The parent must be the pane itself; a container placed in between would fail here even if
    // the control looked the same.
    const struct {
        QWidget* control;
        int pane;
    } panes[] = {{w->LB_Map(), 1},           {w->Slider_Depth(), 0},   {w->CK_CheckUpdatesAtLaunch(), 0},
                 {w->PB_DownloadFolder(), 2}, {w->CK_LogDebugInfo(), 2}, {w->LB_SkipList(), 3},
                 {w->Push_SkipRemove(), 3},   {w->ED_UserAgent(), 4},   {w->ED_ProxyPassword(), 4}};
    for (const auto& p : panes)
        EXPECT_EQ(p.control->parentWidget(), w->Pane(p.pane)) << p.control->objectName().toStdString();
}

TEST_F(PrefsTest, ControlsStandAtTheirDesignPlaces) {
    Dlg_Prefs* w = open();
    // Each rectangle is x, y, width, height in Content() coordinates. Controls that shift with the
    // width of a caption, such as Slider_Depth or Popup_Size1, are left out and checked by their
    // relations in the fitting test.
    const struct {
        QWidget* control;
        QRect rect;
    } places[] = {
        {w->ST_DephValue(), {416, 46, 24, 20}},        {w->Radio_ExternalProcess(), {36, 180, 404, 20}},
        {w->Slider_Bandwidth(), {33, 49, 404, 16}},    {w->Separator5(), {385, 70, 2, 6}},
        {w->PopupTimeOut(), {372, 137, 65, 20}},       {w->ED_ProxyPassword(), {328, 237, 109, 21}},
        {w->ED_Size1(), {318, 46, 35, 22}},            {w->Popup_SizeUnit2(), {357, 76, 83, 22}},
        {w->ED_DownloadFolderPath(), {28, 341, 287, 22}}, {w->LB_SkipList(), {22, 20, 418, 279}},
        {w->ED_SkipURL(), {191, 309, 249, 22}},        {w->Push_SkipAdd(), {355, 341, 85, 20}},
        {w->ED_UserAgent(), {116, 310, 321, 22}},      {w->Separator17(), {22, 300, 418, 4}},
        {w->BevelButton1(), {22, 14, 108, 22}},
    };
    for (const auto& p : places)
        EXPECT_EQ(inContent(w, p.control), p.rect) << p.control->objectName().toStdString();
}

TEST_F(PrefsTest, BothListsDrawEveryRowTwentyHigh) {
    Main* m = App();
    // The 3 is the highest column index and not a count, as column 3 is written below. The rules
    // go in before open() so that the list has them to show.
    m->Prefs_URL_Skip = TextGrid(0, 3);
    for (const char* address : {"http://ads.test/", "tracker"}) {
        const int r = m->Prefs_URL_Skip.appendRow();
        m->Prefs_URL_Skip.at(r, 1) = QStringLiteral("2");
        m->Prefs_URL_Skip.at(r, 2) = QString::fromLatin1(address);
        m->Prefs_URL_Skip.at(r, 3) = QStringLiteral("1");
    }
    Dlg_Prefs* w = open();
    int rows = 0;
    for (QTreeWidget* list : {w->LB_Map(), w->LB_SkipList()}) {
        // The iterator also visits child items. An item under a collapsed parent has an empty
        // rectangle, so a height of 20 requires the categories to be expanded too.
        for (QTreeWidgetItemIterator it(list); *it; ++it, ++rows) {
            EXPECT_EQ(list->visualItemRect(*it).height(), 20)
                << list->objectName().toStdString() << " " << (*it)->text(0).toStdString();
        }
    }
    // Two skip rules plus six categories make 8. Demanding more proves that types were visited as
    // well, and that the loop did not pass because the lists were empty.
    EXPECT_GT(rows, 2 + 6) << "the skip rules, the categories and their types";
}

TEST_F(PrefsTest, OpeningFitsCaptionsAndMovesTheirNeighbours) {
    Dlg_Prefs* w = open();
    // Measures with the same toolbox function for every caption; the widget argument is not used.
    const auto measured = [](QWidget*, const QString& text) {
        return int(qvToolbox::Graph_GetTextSizeinPixels(text, QString(), 0, false));
    };
    // Depth row: the box fits "Infinite", the slider starts 10 after it and ends 8 before the label.
    const QRect box = inContent(w, w->CK_DephLevel());
    const QRect slider = inContent(w, w->Slider_Depth());
    EXPECT_GE(box.width(), measured(w->CK_DephLevel(), w->CK_DephLevel()->text()) + 22);
    // The slider gives way to the caption, since its right end is fixed at 408. A box ending at
    // 130 puts the slider at 140 with a width of 268. Ends are written as left plus width because
    // QRect::right() is one less.
    EXPECT_EQ(slider.left(), box.left() + box.width() + 10);
    EXPECT_EQ(slider.left() + slider.width(), 416 - 8);
    // Size rules: the pop-up ends 4 before the size field, which never moves.
    for (auto [check, popup, field] : {std::tuple{w->CK_Size1(), w->Popup_Size1(), w->ED_Size1()},
                                       std::tuple{w->CK_Size2(), w->Popup_Size2(), w->ED_Size2()}}) {
        // ED_Size1 starts at 318, so its pop-up must end at 314 however wide the check box grows.
        // A longer caption therefore narrows the pop-up.
        const QRect c = inContent(w, check), p = inContent(w, popup);
        EXPECT_GE(c.width(), measured(check, check->text()) + 22);
        EXPECT_EQ(p.left(), c.left() + c.width() + 10);
        EXPECT_EQ(p.left() + p.width(), inContent(w, field).left() - 4);
    }
    // File handling: the pop-up follows the label and ends 20 inside the window's right edge.
    const QRect label = inContent(w, w->StaticText18());
    const QRect handling = inContent(w, w->Popup_FileHandling());
    EXPECT_EQ(handling.left(), label.left() + label.width() + 5);
    EXPECT_EQ(handling.left() + handling.width(), 466 - 20);
    // Connections: the pop-up follows its label and keeps its width; the time-out row never moves.
    const QRect connections = inContent(w, w->StaticText11());
    EXPECT_EQ(inContent(w, w->Popup_Connections()),
              QRect(connections.left() + connections.width() + 5, 137, 60, 20));
    // The inclusive right edge, hence the minus 1: 367.
    EXPECT_EQ(inContent(w, w->StaticText15()).right(), 308 + 60 - 1);
}

TEST_F(PrefsTest, NoCaptionClipsItsTextAndEveryPaneControlStaysOnItsPane) {
    Dlg_Prefs* w = open();
    for (QWidget* control : w->Content()->findChildren<QWidget*>()) {
        if (control == w->ToolbarSeparator()) continue;
        const std::string name = control->objectName().toStdString();
        // Check boxes and radio buttons are QAbstractButtons too, so they must be tested before
        // the general button branch. Their size hint includes the indicator, which the text width
        // alone would miss.
        if (auto* l = qobject_cast<QLabel*>(control)) {
            if (l->wordWrap()) {
                // A wrapping label has no single line to measure, so its height is compared with
                // what the text needs at the present width.
                EXPECT_GE(l->height(), l->heightForWidth(l->width())) << name;
                continue;
            }
            EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width()) << name;
            EXPECT_GE(l->height(), l->fontMetrics().height()) << name;
        } else if (qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control)) {
            EXPECT_LE(control->sizeHint().width(), control->width()) << name;
        } else if (auto* b = qobject_cast<QAbstractButton*>(control)) {
            EXPECT_LT(b->fontMetrics().horizontalAdvance(b->text()), b->width()) << name;
        }
        for (int pane = 0; pane < 5; ++pane)
            if (control->parentWidget() == w->Pane(pane)) {
                // geometry() and the pane's rect() both count from the pane's corner, so no
                // mapping is needed.
                EXPECT_TRUE(w->Pane(pane)->rect().contains(control->geometry())) << name;
            }
    }
    // The help text wraps over the list's top edge nowhere.
    EXPECT_LE(w->StaticText13()->geometry().bottom(), w->LB_Map()->geometry().top());
    EXPECT_EQ(inContent(w, w->LB_Map()).bottom(), 45 + 322 - 1);
}

TEST_F(PrefsTest, ToolbarShowsEachPaneByItemName) {
    Dlg_Prefs* w = open();
    Toolbar_Prefs* bar = w->Toolbar_Prefs1();
    // The order of the names is the order of the panes: index i stands for the action, its caption
    // and its pane.
    const QStringList names = {"GeneralButton", "FilesButton", "DownloadButton", "SkipButton", "NetworkButton"};
    const QStringList captions = {"General", "Files", "Download", "Skip", "Network"};
    ASSERT_EQ(bar->actions().size(), 5);
    for (int i = 0; i < 5; ++i) {
        QAction* a = bar->actions().at(i);
        EXPECT_EQ(a->objectName(), names.at(i));
        EXPECT_EQ(a->text(), captions.at(i));
        EXPECT_EQ(a->isChecked(), i == 0);
    }
    // The order starts away from pane 0 and never repeats a pane, so each trigger has to cause a
    // real change. It ends on 0, which makes the later jump to 3 meaningful.
    for (int i : {3, 1, 4, 2, 0}) {
        bar->actions().at(i)->trigger();
        EXPECT_EQ(w->TabPanel1()->currentIndex(), i);
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(bar->actions().at(j)->isChecked(), j == i);
    }
    // The pane follows the name, not the caption.
    bar->SkipButton->setText(QStringLiteral("Ignorer"));
    bar->SkipButton->trigger();
    EXPECT_EQ(w->TabPanel1()->currentIndex(), 3);
    QAction stranger(QStringLiteral("Other"));
    stranger.setObjectName(QStringLiteral("OtherButton"));
    // An action with an unknown name is handed straight to the handler and must leave the current
    // pane alone.
    w->Toolbar_Prefs1_Pressed(&stranger);
    EXPECT_EQ(w->TabPanel1()->currentIndex(), 3);
}

// Every end of the window other than OK puts the map back as it stood at opening, even after Factory
// Settings rebuilt it, and saves nothing.
TEST_F(PrefsTest, EveryEndOtherThanOkRestoresTheMap) {
    const struct {
        const char* way;
        std::function<void(Dlg_Prefs*)> end;
    } ways[] = {
        {"Cancel", [](Dlg_Prefs* w) { w->Push_Cancel()->click(); }},
        {"Escape", [](Dlg_Prefs* w) { QTest::keyClick(w, Qt::Key_Escape); }},
        {"window close", [](Dlg_Prefs* w) { w->close(); }},
        {"quit", [](Dlg_Prefs*) { QApplication::closeAllWindows(); }},
        {"deleted", [](Dlg_Prefs* w) { delete w; }},
    };
    // Each round starts from a fresh built-in map, so one way of ending cannot hide the failure of
    // another.
    for (const auto& way : ways) {
        Main* m = App();
        m->Map_Init();
        // A user's map: fewer rows than the built-in one, one type not downloaded.
        m->etx_map.removeRow(m->etx_map.rowBound());
        m->etx_map.at(5, 7) = QStringLiteral("0");
        // Copied before open(), together with the file's bytes, as the state to return to.
        const TextGrid before = m->etx_map;
        const QByteArray file = settingsFile();
        Dlg_Prefs* w = open();
        w->Push_FactorSettings()->click();
        // Proves that Factory Settings really changed the live map: the row removed above is back.
        // Without this the restore check could pass with nothing to restore.
        ASSERT_EQ(m->etx_map.rowBound(), before.rowBound() + 1) << way.way;
        // One of the ways deletes the window, so w must not be used from here on.
        way.end(w);
        settle();
        EXPECT_EQ(Dlg_Prefs::existing(), nullptr) << way.way;
        EXPECT_TRUE(m->etx_map == before) << way.way;
        EXPECT_EQ(settingsFile(), file) << way.way;
    }
}

TEST_F(PrefsTest, ReturnPressesOkAndFactorySettingsTakesNeither) {
    Dlg_Prefs* w = open();
    w->CK_LogCookies()->setChecked(true);
    w->Push_FactorSettings()->setFocus();
    // The key goes to a line edit, which leaves Return to the dialog, and the dialog presses its
    // default button. Factory Settings holds the focus request but must not take over that role.
    QTest::keyClick(w->ED_SkipURL(), Qt::Key_Return);
    EXPECT_EQ(Dlg_Prefs::existing(), nullptr);
    EXPECT_EQ(App()->Prefs_LogCookies, 1);
    EXPECT_TRUE(settingsFile().contains("LogCookies=\t1\n"));
}

TEST_F(PrefsTest, SelectAllFollowsTheFocusedField) {
    Dlg_Prefs* w = open();
    // The field's pane has to be current and the window active before setFocus(), or the field
    // would not receive the focus.
    w->TabPanel1()->setCurrentIndex(3);
    w->activateWindow();
    w->ED_SkipURL()->setText(QStringLiteral("example.test"));
    w->ED_SkipURL()->setFocus();
    // Clears any selection that came with the focus, so the selected text checked below can only
    // come from the menu command.
    w->ED_SkipURL()->deselect();
    EXPECT_TRUE(Menu::instance().Invoke(QStringLiteral("EditSelectAllMenu"), w));
    EXPECT_EQ(w->ED_SkipURL()->selectedText(), QStringLiteral("example.test"));
}
