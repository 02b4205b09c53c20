// The crawl's writes to its window, paced to the frame rate: however many rows finish, the labels, the
// status pictures, the followed row and the progress bar change at most once per frame and together,
// the newest value wins, reading back sees it at once, and a change of state shows everything that waits.
#include "ControllerFixture.h"

#include "crawler/controller/FramePacedView.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

class CountingView : public FakeView {
public:
    int labelWrites = 0;
    int rowWrites = 0;
    int progressWrites = 0;
    int pictureWrites = 0;
    void setCanvasPicture(Canvas canvas, const QString& picture) override {
        ++pictureWrites;
        FakeView::setCanvasPicture(canvas, picture);
    }
    void setLabelText(Label label, const QString& text) override {
        ++labelWrites;
        FakeView::setLabelText(label, text);
    }
    void selectQueueRow(int row) override {
        ++rowWrites;
        FakeView::selectQueueRow(row);
    }
    void setProgressValue(double value) override {
        ++progressWrites;
        FakeView::setProgressValue(value);
    }
};

using L = CrawlView::Label;
using C = CrawlView::Canvas;

QString picture(Qt::GlobalColor colour) {
    return QStringLiteral("Colour%1").arg(int(colour));
}

} // namespace

TEST(FramePacedView, ThousandsOfResultsChangeTheWindowOncePerFrameAndTheNewestShows) {
    CountingView window;
    FramePacedView paced(window);
    const QString pictures[] = {picture(Qt::red), picture(Qt::blue), picture(Qt::green)};
    QElapsedTimer clock;
    clock.start();
    // Results as fast as a crawl can give them, for a little over 200 ms.
    int results = 0;
    while (clock.elapsed() < 200) {
        for (int k = 0; k < 50; ++k, ++results) {
            paced.setCanvasPicture(C::Canvas1, pictures[results % 3]);
            paced.setLabelText(L::ST_DownloadCount, QStringLiteral("%1/9999").arg(results));
            paced.setLabelText(L::ST_ConnectionStatus, QStringLiteral("row %1").arg(results));
            paced.selectQueueRow(results);
            paced.setProgressMaximum(100);
            paced.setProgressValue(results % 100);
            // Reading back, the crawl sees what it wrote, shown or not.
            ASSERT_EQ(paced.labelText(L::ST_ConnectionStatus), QStringLiteral("row %1").arg(results));
            ASSERT_EQ(paced.progressValue(), results % 100);
        }
        QCoreApplication::processEvents();
    }
    const qint64 frames = clock.elapsed() / FramePacedView::kFrameMs + 2;
    ASSERT_GT(results, 1000);
    EXPECT_LE(window.rowWrites, frames);
    EXPECT_LE(window.labelWrites, 2 * frames);
    EXPECT_LE(window.progressWrites, frames);
    EXPECT_LE(window.pictureWrites, frames);
    EXPECT_GE(window.rowWrites, 2); // not frozen either

    // After the last frame the window shows the newest of everything.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 5 * FramePacedView::kFrameMs)
        QCoreApplication::processEvents();
    EXPECT_EQ(window.selectedRow, results - 1);
    EXPECT_EQ(window.label(L::ST_ConnectionStatus), QStringLiteral("row %1").arg(results - 1));
    EXPECT_EQ(window.progress, (results - 1) % 100);
    EXPECT_EQ(window.progressMaximum, 100);
    EXPECT_EQ(window.canvases.value(C::Canvas1), pictures[(results - 1) % 3]);
}

TEST(FramePacedView, WhatChangesDuringAFrameShowsTogetherAtItsEnd) {
    CountingView window;
    FramePacedView paced(window);
    const auto runFor = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents();
    };
    // The first change opens a frame and shows; other items changing later in that frame wait for its end,
    // so the window is painted twice per frame at most, not once per item.
    paced.setLabelText(L::ST_DownloadCount, QStringLiteral("1/3"));
    EXPECT_EQ(window.label(L::ST_DownloadCount), QStringLiteral("1/3"));
    runFor(5);
    const QString type = picture(Qt::green);
    paced.selectQueueRow(2);
    paced.setCanvasPicture(C::Canvas1, type);
    paced.setProgressValue(33);
    EXPECT_EQ(window.rowWrites + window.pictureWrites + window.progressWrites, 0);
    runFor(3 * FramePacedView::kFrameMs);
    EXPECT_EQ(window.selectedRow, 2);
    EXPECT_EQ(window.canvases.value(C::Canvas1), type);
    EXPECT_EQ(window.progress, 33);
    EXPECT_EQ(window.labelWrites, 1);
}

TEST(FramePacedView, AFigureIsFormattedOnlyWhenItShowsOrIsReadBack) {
    CountingView window;
    FramePacedView paced(window);
    int made = 0;
    const auto figure = [&made](int n) {
        return [&made, n] {
            ++made;
            return QStringLiteral("%1 KB").arg(n);
        };
    };
    paced.setLabelFigure(L::StaticRate, figure(1)); // opens the frame: made and shown at once
    EXPECT_EQ(window.label(L::StaticRate), QStringLiteral("1 KB"));
    for (int n = 2; n <= 500; ++n)
        paced.setLabelFigure(L::StaticRate, figure(n));
    EXPECT_EQ(made, 1);
    // Read back, the newest figure is made once and then kept.
    EXPECT_EQ(paced.labelText(L::StaticRate), QStringLiteral("500 KB"));
    EXPECT_EQ(paced.labelText(L::StaticRate), QStringLiteral("500 KB"));
    EXPECT_EQ(made, 2);
    // A text given after a figure replaces it, and a figure a text.
    paced.setLabelFigure(L::StaticCurrentRate, figure(7));
    paced.setLabelText(L::StaticCurrentRate, QStringLiteral("0"));
    paced.setLabelText(L::StaticRate, QStringLiteral("x"));
    paced.setLabelFigure(L::StaticRate, figure(501));
    paced.flush();
    EXPECT_EQ(window.label(L::StaticCurrentRate), QStringLiteral("0"));
    EXPECT_EQ(window.label(L::StaticRate), QStringLiteral("501 KB"));
    EXPECT_EQ(made, 3);
}

TEST(FramePacedView, AChangeOfStateShowsWhatWaitsFirst) {
    CountingView window;
    FramePacedView paced(window);
    // The first change of a frame shows at once; a second waits.
    paced.setLabelText(L::ST_GeneralStatus, QStringLiteral("a.html"));
    EXPECT_EQ(window.label(L::ST_GeneralStatus), QStringLiteral("a.html"));
    paced.setLabelText(L::ST_GeneralStatus, QStringLiteral("Download canceled by user."));
    paced.selectQueueRow(3);
    paced.selectQueueRow(4);
    EXPECT_EQ(window.label(L::ST_GeneralStatus), QStringLiteral("a.html"));

    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"menus", [&] { paced.updateMenus(); }},
        {"toolbar", [&] { paced.setToolEnabled(CrawlView::Tool::StopButton, false); }},
        {"end of the crawl", [&] { paced.requestAttention(); }},
    };
    const QString stop = picture(Qt::red);
    for (const auto& c : changes) {
        paced.setLabelText(L::ST_GeneralStatus, QString::fromLatin1(c.name));
        paced.selectQueueRow(7);
        paced.setCanvasPicture(C::Canvas1, stop);
        c.change();
        EXPECT_EQ(window.label(L::ST_GeneralStatus), QString::fromLatin1(c.name)) << c.name;
        EXPECT_EQ(window.selectedRow, 7) << c.name;
        EXPECT_EQ(window.canvases.value(C::Canvas1), stop) << c.name;
        window.selectedRow = -1;
        window.canvases.remove(C::Canvas1);
    }

    // The crawl type's name and picture follow the user's choice: they show at once, even mid-frame.
    paced.setLabelText(L::ST_GeneralStatus, QStringLiteral("b.html"));
    const QString type = picture(Qt::blue);
    paced.setLabelText(L::StaticText10, QStringLiteral("Single page"));
    paced.setCanvasPicture(C::Canvas3, type);
    EXPECT_EQ(window.label(L::StaticText10), QStringLiteral("Single page"));
    EXPECT_EQ(window.canvases.value(C::Canvas3), type);
}
