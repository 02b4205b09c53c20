#pragma once
// A window as a running crawl should write to it: the labels, the status pictures, the followed queue
// row and the progress bar change at most once per frame, however many rows finish in between. A change
// shows at once when nothing has been shown during the last frame; otherwise it waits, only the newest
// one of each item waiting, until the frame is over, and then everything that waits shows together, so
// the window is painted once per frame rather than once per item. Everything else goes straight to the
// window, and a change of the crawl's state (the menus, the toolbar, the end of the crawl) first shows
// whatever waits.

#include "crawler/controller/CrawlView.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <array>
#include <optional>

class FramePacedView : public QObject, public CrawlView {
public:
    // About 30 frames per second.
    static constexpr int kFrameMs = 33;

    explicit FramePacedView(CrawlView& window, QObject* parent = nullptr);

    // Shows every waiting change now.
    void flush();

    QString addressText() const override { return m_window.addressText(); }
    void setAddressText(const QString& text) override { m_window.setAddressText(text); }
    void focusAddress() override;
    void selectAddressText(int start, int length) override { m_window.selectAddressText(start, length); }
    void setAddressEnabled(bool enabled) override;
    void setAddressRows(const QStringList& rows) override { m_window.setAddressRows(rows); }
    QString windowTitle() const override { return m_window.windowTitle(); }
    QString labelText(Label label) const override;
    void setLabelText(Label label, const QString& text) override;
    // A figure that waits for the end of the frame is made then, or when the crawl reads the label back.
    void setLabelFigure(Label label, const std::function<QString()>& text) override;
    void setCanvasPicture(Canvas canvas, const QString& picture) override;
    void setToolEnabled(Tool tool, bool enabled) override;
    void setDumpCaption(const QString& caption) override;
    void setAuthEnabled(bool enabled) override;
    void setProgressVisible(bool visible) override;
    double progressValue() const override;
    void setProgressValue(double value) override;
    void setProgressMaximum(int maximum) override;
    void selectQueueRow(int row) override;
    void updateMenus() override;
    void beep() override;
    void requestAttention() override;
    bool isCommandKeyDown() const override { return m_window.isCommandKeyDown(); }
    void openFolder(const QString& path) override { m_window.openFolder(path); }

private:
    // Whether a change may show now: nothing waits and nothing has been shown during the last frame (the
    // frame then starts). Otherwise the frame timer is set to show the waiting changes when the frame is
    // over.
    bool frameOpen();

    static constexpr int kLabels = int(Label::StaticText10) + 1;
    static constexpr int kCanvases = int(Canvas::Canvas3) + 1;
    CrawlView& m_window;
    QTimer m_frameEnd;
    QElapsedTimer m_frameShown;
    // Something waits for the end of the frame.
    bool m_waiting = false;
    // A waiting label holds a text or a figure, never both; reading a figure back makes its text.
    mutable std::array<std::optional<QString>, kLabels> m_labels;
    mutable std::array<std::function<QString()>, kLabels> m_figures;
    std::array<std::optional<QString>, kCanvases> m_canvases;
    std::optional<int> m_row;
    std::optional<double> m_progressValue;
    std::optional<int> m_progressMaximum;
};
