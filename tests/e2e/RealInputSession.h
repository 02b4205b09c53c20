#pragma once
// RealInputSession: a GoogleTest fixture that runs the built application under Xvfb and drives it with
// real X key and mouse events (xdotool), as a user would. There is no window manager: a click gives the
// window under the pointer the keyboard.
//
//   settings()["Key="] = "value";          // lines of the prepared settings file (before launch)
//   QString start = serveSite(5);          // nginx on a free loopback port over a generated site
//   ASSERT_TRUE(launch());                 // Xvfb, temporary home, the application, its first window
//   ASSERT_TRUE(clickControl("CB_URL"));   // by object name (a toolbar button: its action's name;
//   type(start); key("Return");            // a menu item without a name: its text)
//   chooseMenuItem("EditMenu", "EditSelectAllMenu");  moveWindow(title, {720, 0});
//   ASSERT_TRUE(waitFor([&] { return savedFiles().size() >= 5; }, "files saved"));
//   control("ST_GeneralStatus")->text;     // what a control shows: text, enabled, checked, rectangle
//   windowTitle();  screenshot("done");   // the title as X reports it; a PNG in the artifact folder
//   ASSERT_TRUE(quit());                   // Ctrl+Q, then settingsText() / settingsValues("/URLHistory=")
//   opened();                              // addresses handed to the system opener (recorded, never opened)
//
// Every wait polls a predicate with a generous deadline; nothing depends on a fixed pause.

#include <QMap>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class NginxServer;
class ScriptedHttpServer;

// One visible window, widget or menu item as the application describes it.
struct ScreenControl {
    QString kind;      // "window", "widget" or "action"
    QString name;      // object name
    QString className; // a widget's class; for an action, the class of the bar or menu holding it
    QRect rect;        // screen pixels
    bool enabled = false;
    std::optional<bool> checked; // only for checkable controls; for a window, whether it is active
    QString window;              // the title of the window holding it
    QString text;                // caption, label or field text; a window's title
    QPoint centre() const { return rect.center(); }
};

class RealInputSession : public ::testing::Test {
protected:
    RealInputSession();
    ~RealInputSession() override;
    void SetUp() override;
    void TearDown() override;

    // ---- Before launch ----------------------------------------------------------------------------------
    // Single-value lines of the settings file by key ("Connections=" -> "2"); defaults keep the
    // application quiet (no update check, no review question) and save into downloadFolder(). The
    // built-in file-type map is always written.
    QMap<QString, QString>& settings() { return m_settings; }
    // Extra lines written as they are ("/URLHistory=\thttp://...").
    QStringList& extraSettingsLines() { return m_extraLines; }
    // Serves a generated site of that many pages with nginx; answers the address of its index.
    QString serveSite(int pages, int resourcesPerPage = 1, int linksPerPage = 2);
    // A site whose pages come slowly (the index at once, each of its pages in pieces over slowMs), for
    // crawls that must still run while the test acts. Answers the address of its index.
    QString serveSlowSite(int pages, int slowMs);
    NginxServer* nginx() const { return m_nginx.get(); }
    ScriptedHttpServer* scripted() const { return m_scripted.get(); }

    // Starts Xvfb and the application, and waits until its first window shows and answers.
    bool launch();
    // Starts the application a second time with the same home and display (a user launching it again)
    // and waits for that process to end: its exit code, or nothing when it is still running after
    // timeoutMs (it is then ended).
    std::optional<int> launchAgain(int timeoutMs = 60000);
    // The same, in two steps: the second process started and left running, then its end awaited.
    std::unique_ptr<QProcess> startAgain();
    std::optional<int> waitForEnd(QProcess& process, int timeoutMs = 60000);
    // Stops the running application (SIGSTOP, as a debugger or a machine under load holds it) or lets it
    // go on (SIGCONT).
    void holdApplication(bool held);
    // Ends the application at once (SIGKILL), as a crash or a user's kill -9 would, and waits for it to go.
    void killApplication();
    // Starts the application again on the same display, home and settings after it ended, and waits for
    // its first window as launch() does.
    bool relaunch();
    // The application starts without the harness's switch that turns the browser engine's sandbox
    // off: as on a user's machine, the application decides. Call before launch().
    void leaveEngineSandboxToTheApplication() { m_engineSandboxOff = false; }

    // ---- Input --------------------------------------------------------------------------------------------
    // Types text into whatever has the keyboard.
    bool type(const QString& text);
    // Presses a key chord by X key names: "Return", "KP_Enter", "ctrl+k", "ctrl+period".
    bool key(const QString& chord);
    bool click(QPoint at, int count = 1, int button = 1);
    // Clicks the centre of the first visible control with that object name (or, for menu items without
    // a name, that text); waits for it to show up and its window to be mapped first, and afterwards for
    // the clicked window (or one the click opened) to have the keyboard (a click is how a window gets it
    // here).
    bool clickControl(const QString& name, int count = 1, const QString& window = {});
    // Chooses a menu item with the mouse: the menu's title in the menu bar, then the item (both by name).
    bool chooseMenuItem(const QString& menu, const QString& item);
    // Moves the visible window of that exact title so that its top-left corner is at (as a user would
    // drag it out of the way).
    bool moveWindow(const QString& title, QPoint to);
    // Moves the window as moveWindow does, again while its control of that name does not pass placed: a
    // web window may be made anew after a move, where it first showed. A failure tells where the control
    // was last seen.
    bool moveWindowUntil(const QString& title, QPoint to, const QString& name,
                         const std::function<bool(const ScreenControl&)>& placed, int timeoutMs = 60000);
    // Waits until the X server shows the window of that exact title (at once for an empty title).
    bool waitForMapped(const QString& title);
    // Holds key names down ("ctrl") during a click.
    bool clickWithKeys(QPoint at, const QString& keys);

    // ---- What the screen shows
    // -----------------------------------------------------------------------------
    std::vector<ScreenControl> controls();
    // The first visible control that passes test, waiting for one to show up.
    std::optional<ScreenControl> waitForFirst(const std::function<bool(const ScreenControl&)>& test,
                                              const QString& what, int timeoutMs = 60000);
    // The first visible control of that name; with a window title, only among that window's controls.
    std::optional<ScreenControl> control(const QString& name, const QString& window = {});
    // Waits until a control of that name is visible (and matches, when a test is given).
    std::optional<ScreenControl> waitForControl(const QString& name,
                                                const std::function<bool(const ScreenControl&)>& test = {},
                                                int timeoutMs = 60000, const QString& window = {});
    // The visible top-level windows (kind "window").
    std::vector<ScreenControl> windows();
    // The title of the first main window, as X reports it.
    QString windowTitle();
    // The X id of the first main window.
    QString windowId() const { return m_windowId; }
    // Polls test until it holds; a failure names what was awaited.
    bool waitFor(const std::function<bool()>& test, const QString& what, int timeoutMs = 60000);
    // Saves a screenshot of the whole screen into the artifact folder; answers its path.
    QString screenshot(const QString& name);

    // ---- After the session
    // ------------------------------------------------------------------------------------- Presses Ctrl+Q
    // and waits until the application has ended normally.
    bool quit();
    // Waits until the application has ended by itself (a command that quits it) with success.
    bool waitForExit();
    bool running() const;
    // Whether the running application has a shared library of that name (or part of a name) mapped.
    bool applicationMaps(const QString& library) const;
    QString settingsPath() const;
    QString settingsText() const;
    // Values (the text after the first TAB) of the lines with that key, in file order.
    QStringList settingsValues(const QString& key) const;
    QString downloadFolder() const;
    // The application's data folder (logs, harvested e-mail addresses) in the temporary home.
    QString dataFolder() const;
    // Every file below downloadFolder(), relative to it, sorted.
    QStringList savedFiles() const;
    // How many of files are pages (".html").
    static int savedPages(const QStringList& files) {
        int pages = 0;
        for (const QString& f : files)
            if (f.endsWith(QLatin1String(".html"))) ++pages;
        return pages;
    }
    // Addresses handed to the system opener so far.
    QStringList opened() const;
    // From now on the system opener fails, as on a system without a program for the address.
    void makeOpenerFail();
    // Everything the application wrote to its standard output and error so far.
    QString applicationLog() const;

private:
    bool startXvfb();
    bool startApplication();
    bool writeSettings();
    // Runs a tool to its end; a failure is a test failure unless quiet.
    bool runTool(const QString& program, const QStringList& args, int timeoutMs = 30000,
                 QByteArray* output = nullptr, bool quiet = false);
    QString artifactPath(const QString& name) const;
    QProcessEnvironment applicationEnvironment() const;

    QTemporaryDir m_root;
    QString m_home;
    QString m_hooks;
    QString m_display;
    QString m_windowId;
    QMap<QString, QString> m_settings;
    QStringList m_extraLines;
    std::unique_ptr<QProcess> m_xvfb;
    std::unique_ptr<QProcess> m_app;
    std::unique_ptr<NginxServer> m_nginx;
    std::unique_ptr<ScriptedHttpServer> m_scripted;
    int m_probeToken = 0;
    bool m_shotTaken = false;
    bool m_engineSandboxOff = true;
};
