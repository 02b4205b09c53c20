#pragma once
// A web view without a browser engine for the information windows' tests: it records the addresses
// it is asked to load and the editing commands it gets, and reports a load's end when the test says so.
// ScopedFakeWebViews makes every window built while it lives use one.

#include "ui/info/WebView.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <algorithm>

class FakeWebView : public IWebView {
public:
    explicit FakeWebView(QWidget* parent) : m_widget(new QWidget(parent)) {
        m_widget->setFocusPolicy(Qt::StrongFocus);
        all().append(this);
    }
    ~FakeWebView() override { all().removeAll(this); }

    QWidget* widget() override { return m_widget; }
    void load(const QUrl& url) override { loads.append(url); }
    QUrl url() const override { return loads.isEmpty() ? QUrl() : loads.last(); }
    void edit(Edit command) override { edits.append(command); }

    // Reports the end of the current load.
    void finish(bool ok) {
        if (loadFinished) loadFinished(ok);
    }

    // The fake views alive now, oldest first.
    static QList<FakeWebView*>& all() {
        static QList<FakeWebView*> views;
        return views;
    }
    // The fake view inside window, or nullptr.
    static FakeWebView* in(const QWidget* window) {
        for (FakeWebView* v : all())
            if (v->m_widget && v->m_widget->window() == window) return v;
        return nullptr;
    }

    QList<QUrl> loads;
    QList<Edit> edits;

private:
    QPointer<QWidget> m_widget;
};

class ScopedFakeWebViews {
public:
    ScopedFakeWebViews() {
        m_previous = WebViews::setFactory([](QWidget* parent) { return std::make_unique<FakeWebView>(parent); });
    }
    ~ScopedFakeWebViews() { WebViews::setFactory(m_previous); }
    ScopedFakeWebViews(const ScopedFakeWebViews&) = delete;
    ScopedFakeWebViews& operator=(const ScopedFakeWebViews&) = delete;

private:
    WebViews::Factory m_previous;
};
