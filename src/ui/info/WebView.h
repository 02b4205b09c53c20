#pragma once
// The web view of the information windows, behind a small interface so that the windows' logic runs
// in tests without a browser engine. The real view keeps the page and its frames on the maker's host:
// a link to any other place opens in the system's web browser, other navigations elsewhere are
// refused, whatever a page asks for comes from the maker's server alone (no other host, no local
// file, no service of this machine or its network), a page opens no peer-to-peer connection or
// WebTransport session, and certificates are always checked.

#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

class IWebView {
public:
    enum class Edit { Cut, Copy, Paste, Clear, SelectAll };

    virtual ~IWebView() = default;
    // The view's widget (owned by the parent given at creation).
    virtual QWidget* widget() = 0;
    // Starts loading url and returns at once.
    virtual void load(const QUrl& url) = 0;
    // The address last asked for.
    virtual QUrl url() const = 0;
    // Runs an editing command on the page.
    virtual void edit(Edit command) = 0;

    // Called with true for each document that completed loading, false for a load that failed.
    std::function<void(bool ok)> loadFinished;
};

namespace WebViews {
// Readies the browser engine; call once before the application object is made. As root the engine's
// sandbox cannot start and would take the whole process down with it (a crawl included), so there the
// pages run without it.
void prepareEngine();

using Factory = std::function<std::unique_ptr<IWebView>(QWidget* parent)>;
// Replaces how views are made (tests); an empty factory restores the real view. Returns the previous.
Factory setFactory(Factory factory);
std::unique_ptr<IWebView> create(QWidget* parent);

// Whether a page's own navigation (a link, a form, a redirect, a script) may take the view to url:
// only HTTPS on the maker's host.
bool mayNavigate(const QUrl& url);
// Whether a request that the page makes of its own may go out: frames, pictures, styles, scripts,
// fonts, workers and the page's own requests (fetch, XMLHttpRequest, event streams, web sockets) come
// from the maker's server alone, and data the page carries in itself. Every other host is refused
// before anything is sent, whatever its name resolves to.
bool mayRequest(const QUrl& url, bool frame);
// Whether a refused navigation opens in the system's browser instead: a followed link to an http or
// https address.
bool opensOutside(const QUrl& url, bool linkClicked);
} // namespace WebViews
