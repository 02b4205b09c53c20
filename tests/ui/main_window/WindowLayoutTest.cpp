// The window's face: controls by name and kind, design places, anchoring, colours, queue columns.
#include "WindowFixture.h"

#include "common/Texts.h"
#include "ui/main_window/AnchorLayout.h"
#include "ui/main_window/PictureCanvas.h"
#include "ui/main_window/QueueView.h"
#include "ui/main_window/Toolbar_Main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {
// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(int& paints) : m_paints(paints) {}
    // Returning false lets the event go on to the widget, so the filter watches without changing
    // what is painted.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++m_paints;
        return false;
    }

private:
    // Refers to the test's own variable, which the test sets back to 0 between steps and which has
    // to outlive the filter.
    int& m_paints;
};
} // namespace

TEST_F(WindowTest, NewWindowIsHiddenUntitledAndHoldsEveryControlUnderItsName) {
    Dlg_Harvelon* w = open();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->QMainWindow::windowTitle(), GenericStrings::kUntitled());
    EXPECT_EQ(w->centralWidget()->width(), 640);
    EXPECT_EQ(w->MinimumWidth(), 540);
    EXPECT_EQ(w->MinimumHeight(), 437);

    // Pairs each accessor with the object name it must answer to. The common type is QObject and
    // not QWidget because the timer is in the table as well.
    const QList<QPair<const char*, QObject*>> controls = {
        {"ProgressBar1", w->ProgressBar1()},
        {"StaticCurrentRate", w->StaticCurrentRate()},
        {"StaticTiempo", w->StaticTiempo()},
        {"StaticRate", w->StaticRate()},
        {"ST_ConnectionStatus", w->ST_ConnectionStatus()},
        {"StaticText6", w->StaticText6()},
        {"StaticText8", w->StaticText8()},
        {"StaticText4", w->StaticText4()},
        {"StaticText9", w->StaticText9()},
        {"StaticText5", w->StaticText5()},
        {"Push_Start", w->Push_Start()},
        {"ST_GeneralStatus", w->ST_GeneralStatus()},
        {"StaticText1", w->StaticText1()},
        {"Canvas1", w->Canvas1()},
        {"ED_Errors", w->ED_Errors()},
        {"LB_Queue", w->LB_Queue()},
        {"StaticText2", w->StaticText2()},
        {"DisclosureTriangle1", w->DisclosureTriangle1()},
        {"StaticText3", w->StaticText3()},
        {"CK_Auth", w->CK_Auth()},
        {"CV_ConnectionStatus", w->CV_ConnectionStatus()},
        {"Timer_DoEvents", w->Timer_DoEvents()},
        {"ST_DownloadCount", w->ST_DownloadCount()},
        {"CB_URL", w->CB_URL()},
        {"ToolbarMain", w->ToolbarMain()},
        {"ToolbarSeparator", w->ToolbarSeparator()},
        {"Canvas2", w->Canvas2()},
        {"Canvas3", w->Canvas3()},
        {"StaticText10", w->StaticText10()},
        {"CV_Secure", w->CV_Secure()},
    };
    for (const auto& [name, control] : controls) {
        // findChild() gives null for an unknown name, so without this check a control that does
        // not exist would compare equal to the failed search.
        ASSERT_NE(control, nullptr) << name;
        EXPECT_EQ(w->findChild<QObject*>(QString::fromLatin1(name)), control) << name;
    }
    EXPECT_NE(w->InterfaceHandler(), nullptr);
    EXPECT_FALSE(w->Timer_DoEvents()->isActive());
    EXPECT_EQ(w->Timer_DoEvents()->interval(), 1000);
    EXPECT_FALSE(w->CK_Auth()->isChecked());
    EXPECT_EQ(w->CB_URL()->count(), 0);
    EXPECT_EQ(w->CB_URL()->currentText(), QString());
}

TEST_F(WindowTest, ControlsFollowTheEdgesTheyAreAnchoredTo) {
    Dlg_Harvelon* w = open();
    // The expected places below hold for a content area of 540 by 437, the smallest the window
    // reports; both sizes are set before anything is measured.
    w->SetContentHeight(437);
    w->SetWidth(540);
    ASSERT_EQ(w->centralWidget()->width(), 540);

    struct Case {
        QWidget* control;
        int x, width;
    };
    // A control held at both sides keeps its two distances: ST_GeneralStatus starts at 47 and ends
    // at 47 + 446 = 493, which leaves 47 to the right edge at 540.
    const QList<Case> cases = {
        {w->CV_Secure(), 521, 16},
        {w->ProgressBar1(), 380, 135},
        {w->Canvas2(), 412, 12},
        {w->Canvas3(), 423, 16},
        {w->StaticText10(), 442, 99},
        {w->ST_DownloadCount(), 434, 100},
        {w->ST_ConnectionStatus(), 31, 347},
        {w->CB_URL(), 53, 352},
        {w->ST_GeneralStatus(), 47, 446},
        {w->LB_Queue(), -1, 542},
        {w->ED_Errors(), 506, 20},
        {w->StaticText8(), 0, 50},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.control->geometry().x(), c.x) << c.control->objectName().toStdString();
        EXPECT_EQ(c.control->geometry().width(), c.width) << c.control->objectName().toStdString();
    }
    // The list and the type name reach one point past the right edge; the hidden button lies far beyond.
    EXPECT_EQ(w->LB_Queue()->geometry().right(), 540);
    // QRect::right() is x + width - 1, here 442 + 99 - 1 = 540, and for the list -1 + 542 - 1 =
    // 540. The last point inside an area 540 wide is 539.
    EXPECT_EQ(w->StaticText10()->geometry().right(), 540);
    EXPECT_GT(w->Push_Start()->geometry().left(), 540);
    EXPECT_FALSE(w->Push_Start()->isVisibleTo(w));

    // Labels keep the size they are placed at between layouts, and still follow the edges both ways.
    w->ST_GeneralStatus()->setText(QStringLiteral("a much longer text than the label has room for, by far"));
    // 260 more points of width. Labels held at both sides grow, 446 + 260 = 706 and 347 + 260 =
    // 607, while the count held at the right moves from 434 to 694. The long text set before must
    // not influence any of this.
    w->SetWidth(800);
    EXPECT_EQ(w->ST_GeneralStatus()->geometry(), QRect(47, 92, 706, 16));
    EXPECT_EQ(w->ST_ConnectionStatus()->width(), 607);
    EXPECT_EQ(w->ST_DownloadCount()->geometry().x(), 694);
}

TEST_F(WindowTest, ATallerWindowGrowsOnlyTheQueueAndMovesOnlyTheBottomRow) {
    Dlg_Harvelon* w = open();
    w->SetContentHeight(437);
    QHash<QWidget*, QRect> before;
    // Direct children only, because geometry() is relative to the parent and deeper widgets would
    // say nothing about the window's own layout.
    for (QWidget* c : w->centralWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        before[c] = c->geometry();
    w->SetContentHeight(537);
    for (auto it = before.begin(); it != before.end(); ++it) {
        QWidget* c = it.key();
        const QRect was = it.value();
        const QRect now = c->geometry();
        // Three outcomes for 100 more points of height: the list keeps its top and moves its
        // bottom edge down, controls whose top was 423 shift as a whole, and the others stay where
        // they were.
        if (c == w->LB_Queue())
            EXPECT_EQ(now, was.adjusted(0, 0, 0, 100));
        else if (was.top() == 423)
            EXPECT_EQ(now, was.translated(0, 100)) << c->objectName().toStdString();
        else
            EXPECT_EQ(now, was) << c->objectName().toStdString();
    }
}

TEST_F(WindowTest, LabelColoursAreFixed) {
    Dlg_Harvelon* w = open();
    // rgb() fills the alpha byte with 0xFF; the mask removes it so that the result compares with a
    // plain six-digit colour.
    const auto colour = [](QLabel* l) { return l->palette().color(QPalette::WindowText).rgb() & 0xFFFFFF; };
    EXPECT_EQ(colour(w->ED_Errors()), 0xC83400u);
    EXPECT_EQ(colour(w->StaticText2()), 0x000000u);
    EXPECT_EQ(colour(w->StaticText10()), 0x000000u);
    for (QLabel* l :
         {w->StaticCurrentRate(), w->StaticTiempo(), w->StaticRate(), w->ST_ConnectionStatus(),
          w->StaticText6(), w->StaticText8(), w->StaticText4(), w->StaticText9(), w->StaticText5(),
          w->ST_GeneralStatus(), w->StaticText1(), w->StaticText3(), w->ST_DownloadCount()})
        EXPECT_EQ(colour(l), 0x4C4C4Cu) << l->objectName().toStdString();
    // Texts from crawled pages are never taken as markup.
    w->setLabelText(CrawlView::Label::ST_ConnectionStatus, QStringLiteral("<b>x</b>"));
    // The format is what counts here: under a label's default, Qt::AutoText, "<b>x</b>" would be
    // shown as a bold x.
    EXPECT_EQ(w->ST_ConnectionStatus()->textFormat(), Qt::PlainText);
}

TEST_F(WindowTest, QueueShowsFourColumnsWithTheirHeadings) {
    Dlg_Harvelon* w = open();
    // Collecting the visible columns into one list catches a column too many as well as one too
    // few.
    QList<int> shown;
    for (int c = 0; c < 16; ++c)
        if (!w->LB_Queue()->isColumnHidden(c)) shown.append(c);
    EXPECT_EQ(shown, (QList<int>{0, 2, 3, 4}));
    QAbstractItemModel* m = w->LB_Queue()->model();
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), Multilingua::kStatus());
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("URL"));
    EXPECT_EQ(m->headerData(3, Qt::Horizontal).toString(), Multilingua::kType());
    EXPECT_EQ(m->headerData(4, Qt::Horizontal).toString(), Multilingua::kSize());
    // The role may carry a vertical flag too, so only the bit for the right side is compared.
    EXPECT_EQ(m->headerData(4, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
              int(Qt::AlignRight));
    EXPECT_EQ(w->LB_Queue()->horizontalHeader()->sectionSize(0), 50);
    EXPECT_EQ(w->LB_Queue()->horizontalHeader()->sectionSize(3), 90);
}

TEST(AnchorLayoutPlace, KeepsDistancesToAnchoredEdges) {
    using A = AnchorLayout;
    // The area is 100 wider but 100 lower than the design, so growing and shrinking are tested in
    // one go.
    const QSize design(640, 437), area(740, 337);
    EXPECT_EQ(A::place({10, 20, 30, 40}, A::Left | A::Top, design, area), QRect(10, 20, 30, 40));
    // Held at the right and the bottom, the rectangle keeps its size and moves: x is 10 + 100 =
    // 110 and y is 20 - 100 = -80, which stays negative.
    EXPECT_EQ(A::place({10, 20, 30, 40}, A::Right | A::Bottom, design, area), QRect(110, -80, 30, 40));
    // Held at all four edges, the size takes up the difference: 30 + 100 = 130 in width, while the
    // height of 40 - 100 = -60 comes out as 0.
    EXPECT_EQ(A::place({10, 20, 30, 40}, A::Left | A::Right | A::Top | A::Bottom, design, area),
              QRect(10, 20, 130, 0));
}

TEST_F(WindowTest, ProgressBarTakesValueAndMaximumAndPaintsWithTheNextFrame) {
    Dlg_Harvelon* w = open();
    w->show();
    // A window that is not exposed gets no paint events, and the count would stay at 0 for the
    // wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QProgressBar* bar = w->ProgressBar1();
    w->setProgressVisible(true);
    // Lets the painting caused by showing the bar happen before the filter is installed.
    QCoreApplication::processEvents();
    int paints = 0;
    PaintCounter counter(paints);
    bar->installEventFilter(&counter);
    struct Step {
        bool maximum; // which call: the maximum or the value
        double argument;
        int shownMaximum, shownValue;
    };
    // Each row builds on the state the earlier ones left, so their order matters. The 55 arrives
    // while the maximum is 0 and value() reads -1; it appears only after the maximum is 100 again.
    // The final 150 is cut to the maximum.
    const Step steps[] = {
        {true, 100, 100, 0},    {false, 40, 100, 40},
        {true, 0, 0, -1},     // no figure yet: the bar only shows it is busy
        {false, 55, 0, -1},   // kept for the bar's next range
        {true, 100, 100, 55}, // shown as the bar gets its range back
        {false, 150, 100, 100},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << (s.maximum ? "maximum " : "value ") << s.argument);
        // Drops what was counted while the previous step waited, so the number belongs to this
        // call alone.
        paints = 0;
        if (s.maximum)
            w->setProgressMaximum(int(s.argument));
        else
            w->setProgressValue(s.argument);
        // QProgressBar::setValue() on a visible bar repaints on the spot. The window's calls have
        // to leave that to the event loop, so nothing may be counted yet, although maximum and
        // value already read as new.
        EXPECT_EQ(paints, 0) << "painted at once instead of with the next frame";
        EXPECT_EQ(bar->maximum(), s.shownMaximum);
        EXPECT_EQ(bar->value(), s.shownValue);
        // Gives the event loop time to do the postponed painting before the next step starts.
        QTest::qWait(30);
    }
    paints = 0;
    // The counterpart to the zero counts above: going from 100 to 70 changes the picture, so a
    // paint has to follow once events run.
    w->setProgressValue(70);
    QTRY_VERIFY_WITH_TIMEOUT(paints > 0, 2000);
    // The bar lives until TearDown(), the counter only to the end of this function.
    bar->removeEventFilter(&counter);
}
