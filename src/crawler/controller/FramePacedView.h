#pragma once
// A window as a running crawl should write to it: each label, the followed queue row and the progress
// bar change at most once per frame, however many rows finish in between. A change shows at once when
// its item has not changed during the last frame; otherwise it waits, only the newest one waiting, until
// the frame is over. Everything else goes straight to the window, and a change of the crawl's state (the
// menus, the toolbar, the end of the crawl) first shows whatever waits.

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
    void setCanvasPicture(Canvas canvas, const QIcon& picture) override {
        m_window.setCanvasPicture(canvas, picture);
    }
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
    // Whether an item last shown at shown may change now (and marks it shown); otherwise the frame timer
    // is set to show the waiting changes when the frame is over.
    bool frameOpen(QElapsedTimer& shown);

    static constexpr int kLabels = int(Label::StaticText10) + 1;
    CrawlView& m_window;
    QTimer m_frameEnd;
    std::array<QElapsedTimer, kLabels> m_labelShown;
    QElapsedTimer m_rowShown;
    QElapsedTimer m_progressShown;
    std::array<std::optional<QString>, kLabels> m_labels;
    std::optional<int> m_row;
    std::optional<double> m_progressValue;
    std::optional<int> m_progressMaximum;
};
