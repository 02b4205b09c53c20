/*
 * Spreads a crawl's window updates over frames. Each paced setter asks frameOpen() first: on a yes
 * the change goes straight to m_window, otherwise it overwrites the slot of its item. flush()
 * later empties the slots into the window, started by the timer or by a call that must not
 * overtake them. labelText() and progressValue() look in the slots before they ask the window, so
 * a caller reads back its last write even while that waits.
 */
#include "crawler/controller/FramePacedView.h"

#include <utility>

FramePacedView::FramePacedView(CrawlView& window, QObject* parent) : QObject(parent), m_window(window) {
    m_frameEnd.setSingleShot(true);
    m_frameEnd.setTimerType(Qt::PreciseTimer);
    connect(&m_frameEnd, &QTimer::timeout, this, [this] { flush(); });
}

bool FramePacedView::frameOpen() {
    // Once something waits the answer stays no, even if the timer is late: a new value let through
    // now would be overwritten by the older waiting one. A clock never started counts as an open
    // frame, so the first change shows at once.
    if (!m_waiting && !(m_frameShown.isValid() && m_frameShown.elapsed() < kFrameMs)) {
        m_frameShown.start();
        return true;
    }
    m_waiting = true;
    // Runs for the rest of the frame: 23 ms when the last change showed 10 ms ago. Later changes
    // do not restart it, so a steady stream of them cannot put the flush off.
    if (!m_frameEnd.isActive())
        m_frameEnd.start(int(qBound(qint64(1), qint64(kFrameMs) - m_frameShown.elapsed(), qint64(kFrameMs))));
    return false;
}

void FramePacedView::flush() {
    m_frameEnd.stop();
    if (!m_waiting) return;
    // Flag and clock are set before any write to the window, so a paced setter called during those
    // writes is measured against the new frame and can start the timer again.
    m_waiting = false;
    m_frameShown.start();
    for (int i = 0; i < kLabels; ++i) {
        // A figure replaced several times within a frame is computed only here, once, from the
        // newest function.
        if (m_figures[i]) m_labels[i] = std::exchange(m_figures[i], nullptr)();
        if (!m_labels[i]) continue;
        const QString text = *std::exchange(m_labels[i], std::nullopt);
        m_window.setLabelText(Label(i), text);
    }
    for (int i = 0; i < kCanvases; ++i) {
        if (!m_canvases[i]) continue;
        const QString picture = *std::exchange(m_canvases[i], std::nullopt);
        m_window.setCanvasPicture(Canvas(i), picture);
    }
    if (m_progressValue) m_window.setProgressValue(*std::exchange(m_progressValue, std::nullopt));
    if (m_progressMaximum) m_window.setProgressMaximum(*std::exchange(m_progressMaximum, std::nullopt));
    if (m_row) m_window.selectQueueRow(*std::exchange(m_row, std::nullopt));
}

QString FramePacedView::labelText(Label label) const {
    // The text made here is parked in the label's slot, so flush() does not compute it again; this
    // is why a const method changes the slots.
    auto& figure = m_figures[int(label)];
    if (figure) m_labels[int(label)] = std::exchange(figure, nullptr)();
    const auto& waiting = m_labels[int(label)];
    return waiting ? *waiting : m_window.labelText(label);
}

void FramePacedView::setLabelText(Label label, const QString& text) {
    // flush() lets a figure win over a text, so an older figure left here would replace this newer
    // text.
    m_figures[int(label)] = nullptr;
    // The crawl type's name follows the user's choice, not the crawl: it shows at once.
    if (label == Label::StaticText10) {
        m_labels[int(label)].reset();
        m_window.setLabelText(label, text);
        return;
    }
    if (!frameOpen()) {
        m_labels[int(label)] = text;
        return;
    }
    m_window.setLabelText(label, text);
}

void FramePacedView::setLabelFigure(Label label, const std::function<QString()>& text) {
    if (label == Label::StaticText10) {
        setLabelText(label, text());
        return;
    }
    if (!frameOpen()) {
        m_labels[int(label)].reset();
        m_figures[int(label)] = text;
        return;
    }
    m_window.setLabelText(label, text());
}

void FramePacedView::setCanvasPicture(Canvas canvas, const QString& picture) {
    // The crawl type's picture, like its name, shows at once.
    if (canvas == Canvas::Canvas3) {
        m_canvases[int(canvas)].reset();
        m_window.setCanvasPicture(canvas, picture);
        return;
    }
    if (!frameOpen()) {
        m_canvases[int(canvas)] = picture;
        return;
    }
    m_window.setCanvasPicture(canvas, picture);
}

double FramePacedView::progressValue() const {
    return m_progressValue ? *m_progressValue : m_window.progressValue();
}

void FramePacedView::setProgressValue(double value) {
    // The value and the maximum are one item; waiting, the value shows before the maximum, as the window
    // keeps a value for a bar that shows none yet.
    if (!frameOpen()) {
        m_progressValue = value;
        return;
    }
    m_window.setProgressValue(value);
}

void FramePacedView::setProgressMaximum(int maximum) {
    if (!frameOpen()) {
        m_progressMaximum = maximum;
        return;
    }
    m_window.setProgressMaximum(maximum);
}

void FramePacedView::selectQueueRow(int row) {
    if (!frameOpen()) {
        m_row = row;
        return;
    }
    m_window.selectQueueRow(row);
}

// ---- Changes of the crawl's state show what waits first
// ----------------------------------------------------

void FramePacedView::focusAddress() {
    // Here and in the methods below the waiting changes go first, so the window receives calls in
    // the order the crawl made them.
    flush();
    m_window.focusAddress();
}

void FramePacedView::setAddressEnabled(bool enabled) {
    flush();
    m_window.setAddressEnabled(enabled);
}

void FramePacedView::setToolEnabled(Tool tool, bool enabled) {
    flush();
    m_window.setToolEnabled(tool, enabled);
}

void FramePacedView::setDumpCaption(const QString& caption) {
    flush();
    m_window.setDumpCaption(caption);
}

void FramePacedView::setAuthEnabled(bool enabled) {
    flush();
    m_window.setAuthEnabled(enabled);
}

void FramePacedView::setProgressVisible(bool visible) {
    flush();
    m_window.setProgressVisible(visible);
}

void FramePacedView::updateMenus() {
    flush();
    m_window.updateMenus();
}

void FramePacedView::beep() {
    flush();
    m_window.beep();
}

void FramePacedView::requestAttention() {
    flush();
    m_window.requestAttention();
}
