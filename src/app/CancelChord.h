#pragma once
// The system's cancel key chord (Ctrl+. here, Command-. on macOS) as the crawl asks for it (through its
// environment, see CrawlServices): a press is remembered until the next question answers it, and
// forgotten after a second.

#include <QElapsedTimer>
#include <QObject>

class CancelChord : public QObject {
public:
    // Watches every key press of the application.
    static void install();
    // True once after the chord was pressed within the last second.
    static bool takePressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QElapsedTimer s_pressed;
};
