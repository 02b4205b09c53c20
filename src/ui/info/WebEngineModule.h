#pragma once
// What the program and its web engine module (harvelon-web, beside the executable) agree on. The module
// alone links the browser engine, so a launch that opens no web window never maps it; the program opens
// the module the first time a web view is wanted. The module knows nothing of the program: the rules of
// where a page may go, the system's browser and the log reach it through WebEngineHost.

#include "ui/info/WebView.h"

class QString;
class QUrl;
class QWidget;

struct WebEngineHost {
    bool (*mayNavigate)(const QUrl& url);
    bool (*mayRequest)(const QUrl& url, bool frame);
    bool (*opensOutside)(const QUrl& url, bool linkClicked);
    void (*openOutside)(const QUrl& url);
    void (*log)(const QString& tag, const QString& what);
    // The maker's server: the one place the engine connects to, fixed when the engine starts.
    QUrl (*makersServer)();
    // The engine's helper processes run without their sandbox (the program runs as root).
    bool withoutSandbox = false;
};

namespace WebEngineModule {
// Raised whenever the layout of WebEngineHost or IWebView changes, so that a module of another build is
// refused instead of called.
inline constexpr int kInterface = 2;
// int harvelonWebInterface(): the module's kInterface.
inline constexpr char kInterfaceSymbol[] = "harvelonWebInterface";
// IWebView* harvelonWebCreate(QWidget* parent, const WebEngineHost* host): a new view owned by the caller;
// host must outlive it.
inline constexpr char kCreateSymbol[] = "harvelonWebCreate";
using InterfaceFunction = int (*)();
using CreateFunction = IWebView* (*)(QWidget* parent, const WebEngineHost* host);

// The module's file name, and where the program looks for it: beside its executable.
QString fileName();
QString defaultPath();
// Replaces where the module is looked for (tests); an empty path restores the default. A module once
// opened stays in the process.
void setPath(const QString& path);
// The module's view factory, opening the module on first use; null with why in error when it cannot be
// opened or is of another build.
CreateFunction open(QString* error);
} // namespace WebEngineModule
