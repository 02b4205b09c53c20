// The queue as the workers see it: the cursor, claims, releases, row access and the model's bookkeeping.
#include "ControllerFixture.h"

#include "common/Failures.h"
#include "common/Texts.h"

#include <QSignalSpy>
#include <QTest>

#include <array>
#include <random>
#include <set>
#include <vector>

namespace {
// The tests drive the queue in two ways, through the calls a worker makes (h()) and directly on a
// QueueModel, and judge both by what the cells hold. Column 15 carries a row's state and links
// them: empty text means waiting, a number is the claim of that worker, and "Done" in any letter
// case means finished. "Cancelled" is neither waiting nor done. Claims, releases, the cursor and
// the model's searches all depend on that one cell, so writing it is enough to set up a case.
const QString D = QStringLiteral("Done");
}

// The cursor stops one row short of the first row at or after it that is not done, and never goes
// below 0. With rows 0 to 9 done and row 10 waiting it lands on 9. If no such row exists it stays
// where it is, even beyond the end of the queue.
TEST_F(ControllerTest, CursorMovesToTheRowBeforeTheFirstUnfinishedRow) {
    struct Case {
        const char* name;
        QStringList states;
        // Where the cursor stands before the call. The search starts here and doesn't look back:
        // with row 0 unfinished, rows 1 to 3 done and the cursor on 1, the answer is still 1.
        qint64 cursor;
        qint64 expected;
    };
    const QStringList tenDone{D, D, D, D, D, D, D, D, D, D};
    const QList<Case> cases{
        {"rows 0-9 done, row 10 waiting", tenDone + QStringList{""}, 0, 9},
        {"cursor on an unfinished row steps back one", tenDone + QStringList{"", ""}, 10, 9},
        {"row 0 unfinished", QStringList{"", D}, 0, 0},
        {"everything from the cursor on done", QStringList{"", D, D, D}, 1, 1},
        {"empty queue", QStringList{}, 0, 0},
        {"cursor beyond the last row", QStringList{D, D}, 5, 5},
        {"a claimed row counts as unfinished", QStringList{D, D, D, "4", ""}, 0, 2},
        {"done in another letter case", QStringList{"DONE", "done", ""}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one controller, so the rows of the case before must go first, or they
        // would shift the row numbers this case counts on.
        q().removeAll();
        addRows(c.states);
        controller->Status_CurrentIndex = c.cursor;
        EXPECT_EQ(h().Send_GetLastIndex(), c.expected);
        EXPECT_EQ(controller->Status_CurrentIndex, c.expected);
        // Asking twice must not creep backwards. From 9 the search meets row 10 again and answers
        // 9, whereas a plain step back on each call would give 8.
        EXPECT_EQ(h().Send_GetLastIndex(), c.expected) << "asked again";
    }
}

// A claim succeeds only on an empty state cell. A row held by another worker, by the same worker,
// finished or cancelled keeps its state, type and status texts, so a refused claim leaves no
// trace, and the worker has to read the state to learn whether it got the row.
TEST_F(ControllerTest, SelectionLockClaimsOnlyWaitingRows) {
    for (const QString& state :
         {QStringLiteral("5"), QStringLiteral("3"), D, QStringLiteral("dOnE"), QStringLiteral("Cancelled")}) {
        SCOPED_TRACE(state.toStdString());
        q().removeAll();
        addRows({state});
        // Filled beforehand so that a refused claim that still cleared or overwrote these cells
        // would show.
        q().setCell(0, 3, QStringLiteral("type"));
        q().setCell(0, 4, QStringLiteral("status"));
        h().Send_SelectionLock(0, 3);
        EXPECT_EQ(q().cell(0, 15), state);
        EXPECT_EQ(q().cell(0, 3), QStringLiteral("type"));
        EXPECT_EQ(q().cell(0, 4), QStringLiteral("status"));
    }
    q().removeAll();
    addRows({""});
    q().setCell(0, 3, QStringLiteral("type"));
    h().Send_SelectionLock(0, 3);
    EXPECT_EQ(q().cell(0, 15), QStringLiteral("3"));
    // A successful claim empties the type left from before and puts the worker's number into the
    // status text.
    EXPECT_EQ(q().cell(0, 3), QString());
    EXPECT_EQ(q().cell(0, 4), QStringLiteral("[3] Activated"));
    EXPECT_EQ(q().claimant(0), 3);
}

// Releasing empties the state and status of the rows worker 2 holds, from 25 rows before the
// cursor to 25 rows after the given row. With the cursor on 40 and row 100 that is 15 to 125, both
// included, so 10, 126 and 130 keep their claims.
TEST_F(ControllerTest, SelectionReleaseFreesTheWorkersClaimsAroundCursorAndRow) {
    QStringList states(140, D);
    // Rows 15 and 125 sit exactly on the edges of the window and 126 just outside it, so an error
    // of one row at the upper edge shows.
    for (int r : {10, 15, 60, 125, 126, 130})
        states[r] = QStringLiteral("2");
    // A claim of another worker in the middle of the window: position alone must not free a row.
    states[50] = QStringLiteral("3");
    addRows(states);
    for (int r = 0; r < 140; ++r)
        q().setCell(r, 4, QStringLiteral("x"));
    controller->Status_CurrentIndex = 40;
    h().Send_SelectionRelease(2, 100);
    for (int r : {15, 60, 125}) {
        EXPECT_TRUE(q().isPending(r)) << r;
        EXPECT_EQ(q().cell(r, 4), QString()) << r;
    }
    for (int r : {10, 126, 130})
        EXPECT_EQ(q().cell(r, 15), QStringLiteral("2")) << r;
    EXPECT_EQ(q().cell(50, 15), QStringLiteral("3"));
    EXPECT_EQ(q().cell(51, 4), QStringLiteral("x")) << "other rows untouched";
}

TEST_F(ControllerTest, SelectionReleaseReachesAWorkerRowBelowTheCursor) {
    // A closing worker whose row lies far below the cursor must not leave its claims behind.
    QStringList states(120, D);
    states[0] = QStringLiteral("1");
    states[45] = QStringLiteral("1");
    addRows(states);
    // The cursor is above the worker's row here. A window that began 25 rows before the cursor, at
    // 75, would miss both claims; reckoned from row 20 it would begin at -5, so it also has to
    // stop at row 0.
    controller->Status_CurrentIndex = 100;
    h().Send_SelectionRelease(1, 20);
    EXPECT_TRUE(q().isPending(0));
    EXPECT_TRUE(q().isPending(45));

    q().removeAll();
    h().Send_SelectionRelease(1, 0); // an empty queue: nothing to do, no failure
    EXPECT_EQ(q().count(), 0);
}

// Adding a row returns the new row's index, which equals the count before the call: 7 rows give
// index 7. Rows and columns outside the queue raise an exception that reaches the calling worker
// instead of giving an empty text.
TEST_F(ControllerTest, RowAccessAnswersAndFailsBackToTheWorker) {
    addRows({"", "", "", "", "", "", ""});
    EXPECT_EQ(h().Send_GetListCount(), 7);
    EXPECT_EQ(h().Send_AddRowToList(), 7);
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(h().Send_GetListData(7, c), QString());
    h().Send_UpdateListRow(7, 14, QStringLiteral("2"));
    EXPECT_EQ(h().Send_GetListData(7, 14), QStringLiteral("2"));
    // After the addition the rows run from 0 to 7 and the columns from 0 to 15, so row 8 and
    // column 16 are the first ones out of range.
    EXPECT_THROW(h().Send_GetListData(8, 1), OutOfBoundsException);
    EXPECT_THROW(h().Send_GetListData(0, 16), OutOfBoundsException);
    EXPECT_THROW(h().Send_UpdateListRow(-1, 1, QString()), OutOfBoundsException);
    h().Send_SetListRowPicture(2, QStringLiteral("IconAlert"));
    EXPECT_EQ(q().picture(2), QStringLiteral("IconAlert"));
}

TEST(QueueModel, KeepsItsIndexesAsRowsChangeState) {
    QueueModel model;
    for (int i = 0; i < 6; ++i)
        model.appendRow();
    model.setCell(0, 15, QStringLiteral("Done"));
    model.setCell(1, 15, QStringLiteral("4"));
    model.setCell(2, 15, QStringLiteral("4"));
    model.setCell(3, 15, QStringLiteral("Cancelled"));
    EXPECT_EQ(model.doneCount(), 1);
    EXPECT_EQ(model.pendingCount(), 2);
    // Row 1 is claimed, which is not done, so this search stops there; the search for a waiting
    // row passes the claims on 1 and 2 and the cancelled row 3 and stops at 4.
    EXPECT_EQ(model.firstNotDoneFrom(0), 1);
    EXPECT_EQ(model.firstPendingFrom(0), 4);
    EXPECT_EQ(model.claimsOf(4, 0, 5), (QList<int>{1, 2}));
    EXPECT_EQ(model.state(3), QueueModel::RowState::Cancelled);
    // Each change must take the row out of its old index as well as put it into the new one:
    // worker 4 loses both claims, and row 2 becomes the first waiting row again.
    model.setCell(1, 15, QStringLiteral("Done"));
    model.setCell(2, 15, QString());
    EXPECT_EQ(model.claimsOf(4, 0, 5), QList<int>());
    EXPECT_EQ(model.firstPendingFrom(0), 2);
    EXPECT_EQ(model.doneCount(), 2);
    model.removeAll();
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(model.firstNotDoneFrom(0), -1);
}

TEST(QueueModel, FindsTheNextRowAcrossAnyRunOfFinishedRows) {
    // Random claims, releases and ends over a queue of 9,000 rows, checked against a plain ordered set;
    // the searches start on and around the 64-row and 4,096-row steps of the index as well as anywhere.
    QueueModel model;
    const int rows = 9000;
    for (int i = 0; i < rows; ++i)
        model.appendRow();
    // The reference: every row starts in both sets, since a new row is waiting and therefore also
    // not done.
    std::set<int> notDone, pending;
    for (int i = 0; i < rows; ++i)
        notDone.insert(i), pending.insert(i);
    // The first member at or after from, or -1 when there is none, which is also what the model
    // answers.
    const auto next = [](const std::set<int>& set, int from) {
        const auto it = set.lower_bound(from);
        return it == set.end() ? -1 : *it;
    };
    // A fixed seed, so a failing sequence comes back the same on the next run.
    std::mt19937 random(15);
    const QString states[] = {QString(), QStringLiteral("3"), QStringLiteral("Done"),
                              QStringLiteral("Cancelled")};
    for (int step = 0; step < 40000; ++step) {
        // Mostly runs of neighbouring rows, as the workers finish them, and now and then a long jump.
        const int row = step % 7 == 0 ? int(random() % rows) : (step * 13) % rows;
        const int s = int(random() % 4);
        model.setCell(row, 15, states[s]);
        // Only "Done" takes a row out of notDone, and only the empty state keeps it in pending;
        // claimed and cancelled rows are therefore in notDone alone.
        if (s == 2)
            notDone.erase(row);
        else
            notDone.insert(row);
        if (s == 0)
            pending.insert(row);
        else
            pending.erase(row);
    }
    // Finish whole blocks so that long empty stretches exist too.
    for (int row = 64; row < 8300; ++row) {
        model.setCell(row, 15, QStringLiteral("Done"));
        notDone.erase(row);
        pending.erase(row);
    }
    EXPECT_EQ(model.doneCount(), rows - int(notDone.size()));
    EXPECT_EQ(model.pendingCount(), int(pending.size()));
    // Starts at and beyond the row count belong here too: they must answer -1 and not read past
    // the index.
    std::vector<int> froms{0,    1,    63,   64,   65,   127,      128,  4095,     4096,
                           4097, 8191, 8192, 8299, 8300, rows - 1, rows, rows + 70};
    for (int k = 0; k < 2000; ++k)
        froms.push_back(int(random() % (rows + 10)));
    for (int from : froms) {
        ASSERT_EQ(model.firstNotDoneFrom(from), next(notDone, from)) << from;
        ASSERT_EQ(model.firstPendingFrom(from), next(pending, from)) << from;
    }
}

// count() knows a row at once, while rowCount(), which views go by, follows at the flush. A
// thousand additions then arrive as one insertion, and 490 cell changes as one signal spanning
// rows 10 to 499.
TEST(QueueModel, ReportsChangesToViewsInBatches) {
    QueueModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    for (int i = 0; i < 1000; ++i)
        model.appendRow();
    EXPECT_EQ(model.count(), 1000);
    EXPECT_EQ(model.rowCount(), 0) << "views hear of the rows at the next flush";
    model.flush();
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model.rowCount(), 1000);
    for (int i = 10; i < 500; ++i)
        model.setCell(i, 4, QStringLiteral("x"));
    EXPECT_EQ(changed.count(), 0);
    model.flush();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 10);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 499);
    // Without an explicit flush the views catch up by themselves.
    model.appendRow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 1001; }, 2000));
}

TEST(QueueModel, ShowsTextsPictureNamesAndFailures) {
    QueueModel model;
    model.appendRow();
    model.setCell(0, QueueColumn::Shown, QStringLiteral("http://h/a.png"));
    model.setTag(0, QStringLiteral("h/a.png"));
    model.setCell(0, QueueColumn::Status, QStringLiteral("[Error 404]"));
    model.setPicture(0, QStringLiteral("IconAlert"));
    // Views learn of the row only with the flush, so it comes before the reads through
    // model.index().
    model.flush();
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("http://h/a.png"));
    EXPECT_EQ(model.data(model.index(0, 2), QueueModel::TagRole).toString(), QStringLiteral("h/a.png"));
    EXPECT_TRUE(model.data(model.index(0, 4), QueueModel::ErrorRole).toBool());
    EXPECT_EQ(model.data(model.index(0, 0), QueueModel::PictureRole).toString(), QStringLiteral("IconAlert"));
    EXPECT_FALSE(model.data(model.index(0, 2), QueueModel::PictureRole).isValid())
        << "drawn in column 0 only";
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Status"));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("URL"));
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Type"));
    // The column numbers and headings don't match by name: QueueColumn::Status is column 4, shown
    // under "Size", while the heading "Status" belongs to column 0, where the picture is drawn.
    EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Size"));
    EXPECT_EQ(model.columnCount(), 16);
}

TEST(QueueModel, EveryCellReadsBackAsLastWrittenWhateverTheRowsShare) {
    // Rows share what they can (texts, the address behind the shown address and the tag): random writes
    // to a few rows, checked against plain copies after each, show a shared text that goes with one
    // row's change or a derived cell that follows its address.
    const QString lone = QStringLiteral("http://h/") + QChar(0xD800) + QStringLiteral("x.html");
    const QStringList texts{QString(),
                            QStringLiteral("http://h/a.html"),
                            QStringLiteral("https://h/a.html"),
                            QStringLiteral("a.html"),
                            QStringLiteral("h/a.html"),
                            QStringLiteral("http://h/%C3%A4/\u00e4.html"),
                            QStringLiteral("\u00e4.html"),
                            lone,
                            QChar(0xD800) + QStringLiteral("x.html"),
                            QStringLiteral("12.0 KB"),
                            QStringLiteral("Done"),
                            QStringLiteral("3"),
                            QStringLiteral("IconOK")};
    constexpr int kRows = 4;
    QueueModel model;
    // Plain copies that share nothing, one text per cell, as the measure for the model.
    std::vector<std::vector<QString>> cells(kRows, std::vector<QString>(16));
    std::vector<QString> tags(kRows), pictures(kRows);
    for (int r = 0; r < kRows; ++r)
        model.appendRow();
    std::mt19937 random(7);
    for (int step = 0; step < 4000; ++step) {
        const int row = int(random() % kRows);
        const QString& text = texts[int(random() % texts.size())];
        // Mostly the address columns, the tag and a shared status.
        const int what = int(random() % 6);
        if (what == 4) {
            model.setTag(row, text);
            tags[size_t(row)] = text;
        } else if (what == 5) {
            model.setPicture(row, text);
            pictures[size_t(row)] = text;
        } else {
            // Values 0 to 2 of what pick columns 1, 2 and 4, and 3 picks any of the 16, so the
            // state column also receives texts that are no state.
            const int column = std::array{1, 2, 4, int(random() % 16)}[size_t(what)];
            model.setCell(row, column, text);
            cells[size_t(row)][size_t(column)] = text;
        }
        // All rows are compared after each write, not just the one written, because damage to a
        // shared text would appear in a neighbour.
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < 16; ++c)
                ASSERT_EQ(model.cell(r, c), cells[size_t(r)][size_t(c)])
                    << "step " << step << " row " << r << " column " << c;
            ASSERT_EQ(model.tag(r), tags[size_t(r)]) << "step " << step << " row " << r;
            ASSERT_EQ(model.picture(r), pictures[size_t(r)]) << "step " << step << " row " << r;
        }
    }
    model.flush();
    EXPECT_EQ(model.data(model.index(0, 2), QueueModel::TagRole).toString(), tags[0]);
    // Emptying the queue must also drop what the rows shared: a new row takes a text used before
    // and shows no address from the old rows.
    model.removeAll();
    model.appendRow();
    model.setCell(0, QueueColumn::Status, QStringLiteral("12.0 KB"));
    EXPECT_EQ(model.cell(0, QueueColumn::Status), QStringLiteral("12.0 KB"));
    EXPECT_EQ(model.cell(0, QueueColumn::Address), QString());
}

TEST(QueueModel, StaysFastAtAHundredThousandRows) {
    // Claiming, finishing and finding the next row must not walk the queue: done row by row over a
    // walked queue this would take hours, so a slow index shows as a test that never ends.
    QueueModel model;
    for (int i = 0; i < 100000; ++i)
        model.appendRow();
    for (int i = 0; i < 100000; ++i) {
        // The rows before this one are already done, so a search that walked from row 0 would pass
        // i rows in round i, about five billion over the whole loop.
        const int r = model.firstPendingFrom(0);
        model.setCell(r, 15, QString::number(i % 15));
        model.setCell(r, 15, QStringLiteral("Done"));
        // The answer is dropped on purpose; the call is here for its cost.
        model.firstNotDoneFrom(0);
    }
    EXPECT_EQ(model.doneCount(), 100000);
    EXPECT_EQ(model.firstNotDoneFrom(0), -1);
}
