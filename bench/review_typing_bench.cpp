// What one key typed at the end of the review box's text costs, by the length of the one line it goes
// into: the box lays that line out again on every key, and a key that takes longer than about 100 ms is a
// stall the user feels. The box alone, at its size in the review window, without a dictionary. Run by
// hand: build/bench/review_typing_bench (offscreen unless QT_QPA_PLATFORM says otherwise).
#include "ui/review/SpellingTextEdit.h"

#include <QApplication>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {

void BM_KeyAtTheEndOfOneLine(benchmark::State& state) {
    const qsizetype length = state.range(0);
    const QString filler = QStringLiteral("hello world saves whole sites ");
    QString text;
    text.reserve(length + filler.size());
    while (text.size() < length)
        text += filler;
    text.truncate(length);

    SpellingTextEdit box;
    box.setGeometry(0, 0, 299, 162);
    box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box.setPlainText(text);
    box.show();
    box.setFocus();
    box.moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        QTest::keyClick(&box, Qt::Key_A);
        // The repaint that follows, as the window's next turn would do it.
        box.viewport()->repaint();
    }
    state.counters["characters"] = double(length);
    if (box.toPlainText().size() != length + qsizetype(state.iterations())) state.SkipWithError("keys lost");
}

} // namespace

BENCHMARK(BM_KeyAtTheEndOfOneLine)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
