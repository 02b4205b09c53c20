/*
 * Runs the built application as a separate process on its own X display and drives it with real
 * pointer and key input on behalf of a test. SetUp lays out a throwaway home folder and starting
 * settings, serveSite or serveSlowSite can put up a local site, and launch() then brings up the
 * display, the settings file and the application in that order. Input goes out through runTool and
 * xdotool; the state of the screen comes back through controls(), which trades numbered requests
 * and answers with the application as files in the hooks folder. waitFor polls a condition and
 * keeps this process's events running meanwhile. TearDown stops the application before its display
 * and its servers.
 */
#include "RealInputSession.h"

#include "support/NginxServer.h"
#include "support/ScriptedHttpServer.h"
#include "support/SiteGenerator.h"

#include "settings/PrefsFile.h"
#include "support/TestRun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

#include <signal.h>

#ifndef HV_HARVELON_EXE
#error "HV_HARVELON_EXE must name the built application"
#endif
#ifndef HV_TEST_ARTIFACTS_DIR
#error "HV_TEST_ARTIFACTS_DIR must name the folder for screenshots and logs"
#endif

namespace {

// Lets the test process's own servers answer while the test waits.
void pause(int ms) {
    // The millisecond limit is only an upper bound: this call returns as soon as no event is
    // pending, so the sleep is what makes the time pass. The last call handles what arrived during
    // the sleep. With 0 the function just drains the pending events.
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    QThread::msleep(ms);
    QCoreApplication::processEvents();
}

// A window title as an exact xdotool name pattern (a POSIX extended expression).
QString exactTitle(const QString& title) {
    QString pattern = QStringLiteral("^");
    for (const QChar c : title) {
        // Characters with a meaning in the expression get a backslash, so a title such as "a.b"
        // becomes "^a\.b$" and does not also match "axb". The anchors keep a longer title that
        // contains this one from matching.
        if (QStringLiteral(".[]()*+?{}|^$\\").contains(c)) pattern += u'\\';
        pattern += c;
    }
    return pattern + u'$';
}

QString tool(const QString& name) {
    return QStandardPaths::findExecutable(name);
}

// The lines of the built-in file-type map, as the settings file holds them.
QStringList builtInMapLines() {
    // The map is produced by resetting it inside this process's own settings object and printing
    // the whole settings text. The previous map is put back before returning, so the detour leaves
    // the map as it was. Without a settings object the list is empty.
    AppSettings* m = RunSettings();
    if (!m) return {};
    const TextGrid saved = m->etx_map;
    m->Map_Init();
    const QString text = QString::fromUtf8(PrefsFile::build(*m, true));
    m->etx_map = saved;
    QStringList lines;
    // The printed text holds all the settings; just the map entries are kept, because
    // writeSettings supplies the other values itself.
    for (const QString& line : text.split(u'\n'))
        if (line.startsWith(QStringLiteral("/Etx_Map_entry="))) lines << line;
    return lines;
}

} // namespace

RealInputSession::RealInputSession() : m_root(QDir::tempPath() + QStringLiteral("/hv-e2e-XXXXXX")) {}

RealInputSession::~RealInputSession() = default;

void RealInputSession::SetUp() {
    // A skip or a failed ASSERT leaves SetUp at once and the test body does not run, but TearDown
    // still does. That is why TearDown has to cope with processes and servers that were never
    // made.
    for (const char* name : {"Xvfb", "xdotool", "import"})
        if (tool(QString::fromLatin1(name)).isEmpty())
            GTEST_SKIP() << name << " is not installed (scripts/install-deps installs it)";
    ASSERT_TRUE(m_root.isValid());
    ASSERT_TRUE(QFileInfo(QStringLiteral(HV_HARVELON_EXE)).isExecutable()) << HV_HARVELON_EXE;
    m_home = m_root.path() + QStringLiteral("/home");
    m_hooks = m_root.path() + QStringLiteral("/hooks");
    for (const QString& d : {m_home + QStringLiteral("/.config"), m_home + QStringLiteral("/.local/share"),
                             m_home + QStringLiteral("/.cache"), m_home + QStringLiteral("/Documents"),
                             m_home + QStringLiteral("/runtime"), m_hooks, downloadFolder()})
        ASSERT_TRUE(QDir().mkpath(d)) << d.toStdString();
    // The XDG rules want the runtime folder to be open to its owner alone (mode 0700), and mkpath
    // gives no such promise.
    QFile::setPermissions(m_home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(QStringLiteral(HV_TEST_ARTIFACTS_DIR));

    // The keys carry their trailing "=" because writeSettings puts just a tab between key and
    // value. The file is written in launch(), so a test can still replace a value between SetUp
    // and launch().
    m_settings.insert(QStringLiteral("CheckForUpdatesAtLaunch="), QStringLiteral("0"));
    m_settings.insert(QStringLiteral("LaunchCount="), QStringLiteral("1"));
    m_settings.insert(QStringLiteral("Reviewed="), QStringLiteral("1"));
    m_settings.insert(QStringLiteral("Download_Path="), downloadFolder());
    m_settings.insert(QStringLiteral("ExtractLinks="), QStringLiteral("1"));
    m_settings.insert(QStringLiteral("WindowLeft="), QStringLiteral("40"));
    m_settings.insert(QStringLiteral("WindowTop="), QStringLiteral("40"));
}

void RealInputSession::TearDown() {
    if (running()) {
        // The picture has to come first, while both the application and the display are alive. A
        // passing test gets an "end" picture unless it already took one of its own; a failing test
        // gets a "failure" picture in either case.
        if (HasFailure() || !m_shotTaken) screenshot(HasFailure() ? QStringLiteral("failure") : QStringLiteral("end"));
        m_app->terminate();
        // An application that ignores the polite request, or one still stopped by
        // holdApplication(true) and so unable to act on it, is killed after ten seconds. SIGKILL
        // works on a stopped process too.
        if (!m_app->waitForFinished(10000)) {
            m_app->kill();
            m_app->waitForFinished(5000);
        }
    }
    // The logs live in the temporary folder, so a failed test copies them out under its own name.
    // QFile::copy refuses to overwrite, hence the removal of a copy left by an earlier run.
    if (HasFailure() && !m_root.path().isEmpty()) {
        for (const QString& log : {QStringLiteral("app.log"), QStringLiteral("app-again.log")}) {
            QFile::remove(artifactPath(log));
            QFile::copy(m_root.path() + u'/' + log, artifactPath(log));
        }
    }
    m_app.reset();
    // The display goes after the application, which would otherwise lose its X connection while it
    // is still shutting down.
    if (m_xvfb) {
        m_xvfb->terminate();
        if (!m_xvfb->waitForFinished(10000)) {
            m_xvfb->kill();
            m_xvfb->waitForFinished(5000);
        }
        m_xvfb.reset();
    }
    m_nginx.reset();
    m_scripted.reset();
}

// ---- Servers ------------------------------------------------------------------------------------------

QString RealInputSession::serveSite(int pages, int resourcesPerPage, int linksPerPage) {
    // Writes the generated pages to disk before nginx starts on that folder, and returns the
    // address of the root page. A failed start is reported as a test failure and gives an empty
    // string, so callers should check for that before using the address.
    const QString root = m_root.path() + QStringLiteral("/site");
    SiteGenerator::write(root, pages, resourcesPerPage, linksPerPage);
    m_nginx = std::make_unique<NginxServer>();
    if (!m_nginx->start(root)) {
        ADD_FAILURE() << "nginx did not start: " << m_nginx->error().toStdString();
        return {};
    }
    return m_nginx->url(QStringLiteral("/"));
}

// Builds an index page linking to /slow_1.html up to /slow_<pages>.html, each delivered in four
// delayed pieces. The server object lives in this process, so it answers while the test waits
// through pause() or runTool, not while the test blocks in some other way.
QString RealInputSession::serveSlowSite(int pages, int slowMs) {
    m_scripted = std::make_unique<ScriptedHttpServer>();
    if (!m_scripted->start()) {
        ADD_FAILURE() << "the scripted server did not start";
        return {};
    }
    QByteArray index = "<html><body>\n";
    for (int i = 1; i <= pages; ++i) {
        const QByteArray path = "/slow_" + QByteArray::number(i) + ".html";
        index += "<a href=\"" + path + "\">page</a>\n";
        ScriptedHttpServer::Script slow;
        slow.headers = {{"Content-Type", "text/html"}};
        slow.body = "<html><body><p>" + QByteArray(2000, 'x') + "</p></body></html>\n";
        slow.pieces = 4;
        // The wanted time is shared among the four pieces: 2000 ms gives 500 ms a piece. Integer
        // division would turn anything below 4 ms into 0, so the delay is held at 1 ms or more.
        slow.pieceDelayMs = qMax(1, slowMs / 4);
        m_scripted->route(path, slow);
    }
    index += "</body></html>\n";
    m_scripted->page("/", index);
    return m_scripted->url(QStringLiteral("/"));
}

// ---- Launch -------------------------------------------------------------------------------------------

bool RealInputSession::startXvfb() {
    m_xvfb = std::make_unique<QProcess>();
    // The display number is read from standard output, so error messages must not be mixed into
    // it. They are read separately for the failure text.
    m_xvfb->setProcessChannelMode(QProcess::SeparateChannels);
    // -displayfd: the server takes the first free display number and writes it to its output.
    m_xvfb->start(tool(QStringLiteral("Xvfb")),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp")});
    if (!m_xvfb->waitForStarted(30000)) {
        ADD_FAILURE() << "Xvfb did not start: " << m_xvfb->errorString().toStdString();
        return false;
    }
    QByteArray out;
    QDeadlineTimer deadline(60000);
    // Reading goes on until the line end because the number can arrive in parts: "1" followed by
    // "2\n" means display 12, not 1. The loop also ends when the server dies, and empty output
    // then fails the conversion below.
    while (!out.contains('\n') && !deadline.hasExpired() && m_xvfb->state() == QProcess::Running) {
        m_xvfb->waitForReadyRead(200);
        out += m_xvfb->readAllStandardOutput();
    }
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    if (!ok) {
        ADD_FAILURE() << "Xvfb gave no display: " << m_xvfb->readAllStandardError().toStdString();
        return false;
    }
    m_display = QStringLiteral(":%1").arg(number);
    return true;
}

// Writes one "key, tab, value" line for each setting, then the built-in map lines, then the test's
// extra lines. QSaveFile puts the new file in place only on commit(), which also returns false if
// an earlier write failed, so a half-written file is never left under the final name.
bool RealInputSession::writeSettings() {
    const QString folder = m_home + QStringLiteral("/.config/Quorvix/Harvelon");
    if (!QDir().mkpath(folder)) return false;
    QStringList lines;
    for (auto it = m_settings.cbegin(); it != m_settings.cend(); ++it)
        lines << it.key() + u'\t' + it.value();
    lines += builtInMapLines();
    lines += m_extraLines;
    QSaveFile file(settingsPath());
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(lines.join(u'\n').toUtf8() + '\n');
    return file.commit();
}

// Starts from the machine's environment, strips the desktop's variables and then sets the
// session's own. The removals must come first, since several names set afterwards begin with the
// same prefixes. LC_ variables go because they would win over the LANG set here.
QProcessEnvironment RealInputSession::applicationEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Nothing of the machine's own desktop session may leak in: no bus, no theme, no keyring.
    for (const QString& name : env.keys())
        if (name.startsWith(QStringLiteral("XDG_")) || name.startsWith(QStringLiteral("DBUS_")) ||
            name.startsWith(QStringLiteral("QT_")) || name.startsWith(QStringLiteral("GTK")) ||
            name.startsWith(QStringLiteral("LC_")))
            env.remove(name);
    // These do not begin with any of the prefixes above, so they are named one by one.
    // QTWEBENGINE_DISABLE_SANDBOX is such a case: it starts with "QTW", not "QT_".
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "DESKTOP_SESSION",
                             "LANGUAGE", "QTWEBENGINE_DISABLE_SANDBOX"})
        env.remove(QString::fromLatin1(name));
    const QString r = m_root.path();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Without scaling, the positions Qt reports are screen pixels. The clicks depend on this,
    // because they pass a control's reported centre straight to xdotool.
    env.insert(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"), QStringLiteral("0"));
    env.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("0"));
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    if (m_engineSandboxOff) env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), m_home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home + QStringLiteral("/runtime"));
    // Buses that are not there: the credential store and the sleep lock find nobody, at once.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=%1/no-session-bus").arg(r));
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=%1/no-system-bus").arg(r));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // Tells the application which folder to use for the files that controls(), opened() and
    // makeOpenerFail() work with; both sides must use the same one.
    env.insert(QStringLiteral("HARVELON_TEST_HOOKS"), m_hooks);
    return env;
}

// The order matters: the application's environment contains the display number that startXvfb
// finds, and the settings must be on disk before the application starts.
bool RealInputSession::launch() {
    if (!startXvfb()) return false;
    if (!writeSettings()) {
        ADD_FAILURE() << "cannot write " << settingsPath().toStdString();
        return false;
    }
    return startApplication();
}

// Ends the application with SIGKILL, so it gets no chance to save or clean up. The process object
// is kept, which lets relaunch() follow; when nothing is running the call does nothing.
void RealInputSession::killApplication() {
    if (!m_app || m_app->state() == QProcess::NotRunning) return;
    m_app->kill();
    m_app->waitForFinished(30000);
}

// Starts the application again on the same display and home folder. The settings file is not
// written anew, so the new process finds whatever the ended one left there.
bool RealInputSession::relaunch() {
    if (m_display.isEmpty() || running()) {
        ADD_FAILURE() << "relaunch() needs a display and no running application";
        return false;
    }
    // The log of the ended process stays beside the new one's.
    QFile::remove(m_root.path() + QStringLiteral("/app-before.log"));
    // The rename has to happen before the start, because the new process's output file is
    // truncated when opened. QFile::rename does not replace an existing file, so an older
    // app-before.log is removed first.
    QFile::rename(m_root.path() + QStringLiteral("/app.log"), m_root.path() + QStringLiteral("/app-before.log"));
    return startApplication();
}

// Shared by launch() and relaunch(). It succeeds only when the process has started, its window is
// visible to the X server and the hooks have answered a probe. Standard output and errors both go
// to app.log.
bool RealInputSession::startApplication() {
    m_app = std::make_unique<QProcess>();
    m_app->setProcessEnvironment(applicationEnvironment());
    m_app->setWorkingDirectory(m_home);
    m_app->setProcessChannelMode(QProcess::MergedChannels);
    m_app->setStandardOutputFile(m_root.path() + QStringLiteral("/app.log"));
    m_app->start(QStringLiteral(HV_HARVELON_EXE), {});
    if (!m_app->waitForStarted(30000)) {
        ADD_FAILURE() << "the application did not start: " << m_app->errorString().toStdString();
        return false;
    }
    QByteArray ids;
    // With --sync xdotool itself blocks until a visible window has this title, so no polling is
    // needed here. The pattern is anchored to match the title the main window has at startup.
    const bool found = runTool(QStringLiteral("xdotool"),
                               {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                QStringLiteral("--name"), QStringLiteral("^untitled$")},
                               120000, &ids);
    // A search may list several windows, one id a line; the first is taken, and no line at all
    // gives an empty id. windowTitle() later uses this id, so it keeps working after the title
    // changes.
    m_windowId = QString::fromLatin1(ids).split(u'\n', Qt::SkipEmptyParts).value(0).trimmed();
    if (!found || m_windowId.isEmpty()) {
        ADD_FAILURE() << "no window appeared; log:\n" << applicationLog().toStdString();
        return false;
    }
    // The window is mapped; the first answer of the probe shows the event loop runs and the hooks are in.
    return waitFor([&] { return control(QStringLiteral("CB_URL")).has_value(); }, QStringLiteral("the main window"),
                   120000);
}

// Runs a second copy of the application beside the first and waits for it to end. The result is
// empty if it did not start or had to be killed for taking too long, and otherwise what waitForEnd
// makes of its exit.
std::optional<int> RealInputSession::launchAgain(int timeoutMs) {
    const std::unique_ptr<QProcess> again = startAgain();
    if (!again) return std::nullopt;
    return waitForEnd(*again, timeoutMs);
}

// The second copy shares the home folder, display and hooks folder with the first, while m_app
// stays untouched. Its output is appended, so repeated second launches collect in one log. The
// caller owns the returned process.
std::unique_ptr<QProcess> RealInputSession::startAgain() {
    if (m_display.isEmpty()) {
        ADD_FAILURE() << "startAgain() before launch()";
        return nullptr;
    }
    auto again = std::make_unique<QProcess>();
    again->setProcessEnvironment(applicationEnvironment());
    again->setWorkingDirectory(m_home);
    again->setProcessChannelMode(QProcess::MergedChannels);
    again->setStandardOutputFile(m_root.path() + QStringLiteral("/app-again.log"), QIODevice::Append);
    again->start(QStringLiteral(HV_HARVELON_EXE), {});
    if (!again->waitForStarted(30000)) {
        ADD_FAILURE() << "the second launch did not start: " << again->errorString().toStdString();
        return nullptr;
    }
    return again;
}

// Waits in slices of at most 50 ms and handles events between them, so servers in this process
// keep answering. A process that outlives the time is killed and gives an empty result; a crash
// gives -1, which keeps it apart from a normal exit code such as 0.
std::optional<int> RealInputSession::waitForEnd(QProcess& process, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        process.waitForFinished(50);
        pause(0);
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(10000);
        return std::nullopt;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Freezes or resumes the process with a signal. A frozen application still counts as running(),
// but it cannot answer a probe, so controls() called meanwhile waits its full 30 seconds and
// returns nothing.
void RealInputSession::holdApplication(bool held) {
    ASSERT_TRUE(running());
    ASSERT_EQ(::kill(pid_t(m_app->processId()), held ? SIGSTOP : SIGCONT), 0);
}

bool RealInputSession::running() const {
    return m_app && m_app->state() != QProcess::NotRunning;
}

// Looks for the name anywhere in the process's Linux memory map, so part of a library's file name
// is enough. An application that has ended, or a map that cannot be read, gives false.
bool RealInputSession::applicationMaps(const QString& library) const {
    if (!running()) return false;
    QFile maps(QStringLiteral("/proc/%1/maps").arg(m_app->processId()));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library.toUtf8());
}

// ---- Tools --------------------------------------------------------------------------------------------------

bool RealInputSession::runTool(const QString& program, const QStringList& args, int timeoutMs, QByteArray* output,
                               bool quiet) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.remove(QStringLiteral("XAUTHORITY"));
    QDeadlineTimer deadline(timeoutMs);
    // A search walks the window tree while the application maps and destroys windows: a window that goes
    // away under the walk ends it with BadWindow, and the search is simply made again.
    const bool search = program == QLatin1String("xdotool") && args.value(0) == QLatin1String("search");
    for (;;) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(tool(program), args);
        if (!p.waitForStarted(30000)) {
            ADD_FAILURE() << program.toStdString() << " did not start";
            return false;
        }
        while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            // Short waits with event handling in between, since a tool may run for a minute or
            // more while a page is still being fetched from a server in this process.
            p.waitForFinished(50);
            QCoreApplication::processEvents();
        }
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
            ADD_FAILURE() << program.toStdString() << " " << args.join(u' ').toStdString() << " did not finish";
            return false;
        }
        // The output is handed over before the exit code is looked at, so the caller gets it from
        // a failed run too.
        if (output) *output = p.readAllStandardOutput();
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return true;
        const QByteArray errors = p.readAllStandardError();
        if (search && errors.contains("BadWindow") && !deadline.hasExpired()) continue;
        if (quiet) return false;
        ADD_FAILURE() << program.toStdString() << " " << args.join(u' ').toStdString()
                      << " failed: " << errors.toStdString();
        return false;
    }
}

// The keys go to whichever window has the keyboard, so the target should have been clicked first,
// as clickControl does. The "--" ends the options, which lets a text starting with a dash be
// typed.
bool RealInputSession::type(const QString& text) {
    return runTool(QStringLiteral("xdotool"),
                   {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("--"), text});
}

bool RealInputSession::key(const QString& chord) {
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--"), chord});
}

// Move and click go out in one xdotool run, and --sync makes the click wait until the pointer has
// arrived. A count of 2 gives two clicks 80 ms apart, meant as a double click.
bool RealInputSession::click(QPoint at, int count, int button) {
    return runTool(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                    QString::number(at.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                    QString::number(count), QStringLiteral("--delay"), QStringLiteral("80"),
                    QString::number(button)});
}

// Pressing, clicking and releasing form one chain in one run, so the keys are down during the
// click and are let go straight afterwards. A key left down would change all later input.
bool RealInputSession::clickWithKeys(QPoint at, const QString& keys) {
    return runTool(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                    QString::number(at.y()), QStringLiteral("keydown"), keys, QStringLiteral("click"),
                    QStringLiteral("1"), QStringLiteral("keyup"), keys});
}

bool RealInputSession::moveWindow(const QString& title, QPoint to) {
    // A window may be replaced by a new one of the same title just after it shows (a web view makes
    // its window anew); a move that finds it gone looks again.
    bool searchFailed = false;
    // A failed search has already been reported, so the test returns true just to stop the
    // waiting, and searchFailed turns the result back into false. This avoids a second report and
    // further long searches.
    return waitFor(
        [&] {
            QByteArray ids;
            if (!runTool(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--name"), exactTitle(title)},
                         60000, &ids))
                return searchFailed = true; // reported; give up
            const QStringList found = QString::fromLatin1(ids).split(u'\n', Qt::SkipEmptyParts);
            bool moved = !found.isEmpty();
            // Every window of that title is moved. runTool stands before "&& moved" so that a
            // failure on one window does not skip those after it. A window that has vanished fails
            // quietly and leads to a new search.
            for (const QString& id : found)
                moved = runTool(QStringLiteral("xdotool"),
                                {QStringLiteral("windowmove"), id.trimmed(), QString::number(to.x()),
                                 QString::number(to.y())},
                                30000, nullptr, true) &&
                        moved;
            return moved;
        },
        QStringLiteral("the window ") + title + QStringLiteral(" moved")) &&
           !searchFailed;
}

// Moves the window again and again until the named control inside it passes the caller's check on
// its position. A failed move ends it at once; otherwise the window gets a few seconds to settle
// before the next move.
bool RealInputSession::moveWindowUntil(const QString& title, QPoint to, const QString& name,
                                       const std::function<bool(const ScreenControl&)>& placed, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    std::optional<ScreenControl> last;
    int moves = 0;
    while (!deadline.hasExpired()) {
        if (!moveWindow(title, to)) return false;
        ++moves;
        // The window manager's absence makes a move take effect at once; a window made anew shows within
        // a few seconds, and is moved again.
        QDeadlineTimer settle(std::min<qint64>(4000, std::max<qint64>(deadline.remainingTime(), 0)));
        do {
            if (std::optional<ScreenControl> c = control(name, title)) {
                last = c;
                if (placed(*c)) return true;
            }
            pause(100);
        } while (!settle.hasExpired());
    }
    std::string seen = "never seen";
    // The last position seen and the list of open windows go into the failure text, so that a
    // control that never appeared can be told from one that stayed in the wrong place.
    if (last)
        seen = QStringLiteral("last seen at %1,%2 %3x%4")
                   .arg(last->rect.x())
                   .arg(last->rect.y())
                   .arg(last->rect.width())
                   .arg(last->rect.height())
                   .toStdString();
    QStringList shown;
    for (const ScreenControl& w : windows()) shown << w.name + QStringLiteral(" \"") + w.text + u'"';
    ADD_FAILURE() << "timed out moving the window " << title.toStdString() << " until its control "
                  << name.toStdString() << " showed where the move puts it, after " << moves << " moves; "
                  << seen << "; windows: " << shown.join(QStringLiteral(", ")).toStdString();
    screenshot(QStringLiteral("moved"));
    return false;
}

bool RealInputSession::waitForMapped(const QString& title) {
    // A window without a title (a menu, a bare window) cannot be told apart from others by its name.
    if (title.isEmpty()) return true;
    return runTool(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), exactTitle(title)},
                   60000);
}

// Clicks the middle of a named control and returns once the keyboard has settled, so that type()
// or key() can follow directly. It waits for the control to be present, not for it to be enabled.
bool RealInputSession::clickControl(const QString& name, int count, const QString& window) {
    const std::optional<ScreenControl> c = waitForControl(name, {}, 60000, window);
    // The application shows a window before the X server has mapped it; a click until then lands on
    // whatever lies below.
    if (!c || !waitForMapped(c->window)) return false;
    std::optional<QString> activeBefore;
    // For a window entry the checked field marks the active window. Its title is remembered before
    // the click so that a change of active window can be noticed afterwards.
    for (const ScreenControl& w : controls())
        if (w.kind == QLatin1String("window") && w.checked == true) activeBefore = w.text;
    // With no window manager the keyboard follows the pointer into a window; a window that opened under
    // the resting pointer gets it only when the pointer comes in again, as a user's hand would.
    if (!runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("1279"), QStringLiteral("1023")}))
        return false;
    if (!click(c->centre(), count)) return false;
    // Keys typed before the clicked window has the keyboard would go to the one that had it. The click
    // is done when the clicked window is the active one, or another window it opened is, or when it
    // closed its window (a Cancel button), which leaves none active.
    return waitFor(
        [&] {
            bool stillThere = false;
            std::optional<QString> active;
            for (const ScreenControl& w : controls()) {
                if (w.kind == QLatin1String("window") && w.checked == true) active = w.text;
                if (w.name == c->name && w.window == c->window) stillThere = true;
            }
            // A control that is gone counts as success. This also covers a click that ends the
            // application, because controls() then returns an empty list.
            if (!stillThere) return true;
            // Clicking in the window that is already active passes at the first probe. If another
            // window is active, its title must differ from the one active before the click; the
            // old one still being active means the change has not happened yet.
            return active && (*active == c->window || active != activeBefore);
        },
        QStringLiteral("the clicked window to have the keyboard after clicking ") + name);
}

// ---- The screen ---------------------------------------------------------------------------------------------

std::vector<ScreenControl> RealInputSession::controls() {
    // Takes one fresh picture of the application's controls. An application that is not running, a
    // request that cannot be written or an answer that does not come within 30 seconds all give an
    // empty list without a test failure, so callers treat empty as "nothing seen".
    std::vector<ScreenControl> out;
    if (!running()) return out;
    // Each request has a new number, and an answer counts only if its first line repeats it; an
    // answer left from an earlier probe is passed over. The line end is part of the comparison, so
    // request 1 does not accept the answer to request 12.
    const QByteArray token = QByteArray::number(++m_probeToken);
    {
        QSaveFile request(m_hooks + QStringLiteral("/probe-request"));
        if (!request.open(QIODevice::WriteOnly)) return out;
        request.write(token + '\n');
        if (!request.commit()) return out;
    }
    QByteArray answer;
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && running()) {
        QFile f(m_hooks + QStringLiteral("/probe"));
        if (f.open(QIODevice::ReadOnly)) {
            answer = f.readAll();
            if (answer.startsWith(token + '\n')) break;
            answer.clear();
        }
        pause(20);
    }
    const QStringList lines = QString::fromUtf8(answer).split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = lines.at(i).split(u'\t');
        if (f.size() < 11) continue;
        ScreenControl c;
        c.kind = f.at(0);
        c.name = f.at(1);
        c.className = f.at(2);
        c.rect = QRect(f.at(3).toInt(), f.at(4).toInt(), f.at(5).toInt(), f.at(6).toInt());
        c.enabled = f.at(7) == QLatin1String("1");
        // A "-" leaves checked without a value, which is different from unchecked: comparing it
        // with true or false fails in both cases.
        if (f.at(8) != QLatin1String("-")) c.checked = f.at(8) == QLatin1String("1");
        c.window = f.at(9);
        // The text comes last because it may contain tabs itself; everything from field 10 on is
        // joined back together.
        c.text = f.mid(10).join(u'\t');
        out.push_back(c);
    }
    return out;
}

std::optional<ScreenControl> RealInputSession::control(const QString& name, const QString& window) {
    const std::vector<ScreenControl> all = controls();
    // A null title means any window, whereas an empty but non-null one matches just the controls
    // whose window has no title.
    auto inWindow = [&window](const ScreenControl& c) { return window.isNull() || c.window == window; };
    for (const ScreenControl& c : all)
        if (c.name == name && inWindow(c)) return c;
    // Menu items without a name go by their text (an accelerator mark does not count).
    for (const ScreenControl& c : all)
        if (c.kind == QLatin1String("action") && c.name.isEmpty() && QString(c.text).remove(u'&') == name &&
            inWindow(c))
            return c;
    return std::nullopt;
}

std::optional<ScreenControl> RealInputSession::waitForControl(const QString& name,
                                                              const std::function<bool(const ScreenControl&)>& test,
                                                              int timeoutMs, const QString& window) {
    std::optional<ScreenControl> found;
    waitFor(
        [&] {
            found = control(name, window);
            return found && (!test || test(*found));
        },
        QStringLiteral("the control ") + name, timeoutMs);
    // After a timeout found may hold a control that is present but fails the check, so the check
    // is repeated before it is returned. Without a check, presence is enough. The result is a
    // snapshot and does not follow later changes.
    return found && (!test || test(*found)) ? found : std::nullopt;
}

std::optional<ScreenControl> RealInputSession::waitForFirst(const std::function<bool(const ScreenControl&)>& test,
                                                            const QString& what, int timeoutMs) {
    std::optional<ScreenControl> found;
    waitFor(
        [&] {
            for (const ScreenControl& c : controls())
                if (test(c)) {
                    found = c;
                    return true;
                }
            return false;
        },
        what, timeoutMs);
    return found;
}

// Opens the menu with a real click and then clicks the item. Both are matched by name rather than
// by visible text, and the class tells an entry of the menu bar from one inside an opened menu. A
// missing one is reported by the wait.
bool RealInputSession::chooseMenuItem(const QString& menu, const QString& item) {
    const std::optional<ScreenControl> title = waitForFirst(
        [&](const ScreenControl& c) {
            return c.kind == QLatin1String("action") && c.className == QLatin1String("QMenuBar") && c.name == menu;
        },
        QStringLiteral("the menu ") + menu);
    if (!title || !click(title->centre())) return false;
    const std::optional<ScreenControl> entry = waitForFirst(
        [&](const ScreenControl& c) {
            return c.kind == QLatin1String("action") && c.className == QLatin1String("QMenu") && c.name == item;
        },
        QStringLiteral("the menu item ") + item);
    return entry && click(entry->centre());
}

std::vector<ScreenControl> RealInputSession::windows() {
    std::vector<ScreenControl> out;
    for (const ScreenControl& c : controls())
        if (c.kind == QLatin1String("window")) out.push_back(c);
    return out;
}

// Asks the X server rather than the probe, so it gives the title as the outside world sees it. An
// empty string can also mean that the query failed.
QString RealInputSession::windowTitle() {
    QByteArray name;
    if (!runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), m_windowId}, 30000, &name)) return {};
    return QString::fromUtf8(name).trimmed();
}

bool RealInputSession::waitFor(const std::function<bool()>& test, const QString& what, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // The condition is tested before the clock, so it runs at least once even with a timeout
        // of 0, and once more after the last pause. A slow condition can overrun the timeout, as a
        // single probe may take 30 seconds.
        if (test()) return true;
        if (deadline.hasExpired()) break;
        pause(50);
    }
    ADD_FAILURE() << "timed out waiting for " << what.toStdString();
    return false;
}

// Puts the running test in front of the name: test Opens of suite Links with "end.png" gives
// "Links.Opens-end.png". Outside a test the prefix is "session". Using the same name twice in one
// test gives the same path.
QString RealInputSession::artifactPath(const QString& name) const {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString test = info ? QStringLiteral("%1.%2").arg(QString::fromLatin1(info->test_suite_name()),
                                                             QString::fromLatin1(info->name()))
                              : QStringLiteral("session");
    return QStringLiteral(HV_TEST_ARTIFACTS_DIR) + u'/' + test + u'-' + name;
}

QString RealInputSession::screenshot(const QString& name) {
    const QString path = artifactPath(name + QStringLiteral(".png"));
    if (!runTool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}, 60000)) return {};
    // Set only after the picture was really taken, so TearDown still tries its own if this one
    // failed.
    m_shotTaken = true;
    return path;
}

// ---- After the session ----------------------------------------------------------------------------------------

bool RealInputSession::quit() {
    if (!running()) {
        ADD_FAILURE() << "the application is not running";
        return false;
    }
    if (!key(QStringLiteral("ctrl+q"))) return false;
    return waitForExit();
}

bool RealInputSession::waitForExit() {
    if (!m_app) {
        ADD_FAILURE() << "the application was never started";
        return false;
    }
    if (!waitFor([&] { return !running(); }, QStringLiteral("the application to end"), 60000)) return false;
    // The two checks report what went wrong, and the return value repeats them so that the caller
    // can stop. A crash therefore fails the test even if the caller ignores the result.
    EXPECT_EQ(m_app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_app->exitCode(), 0);
    return m_app->exitStatus() == QProcess::NormalExit && m_app->exitCode() == 0;
}

// Must stay in the folder that writeSettings creates, below the XDG_CONFIG_HOME given to the
// application.
QString RealInputSession::settingsPath() const {
    return m_home + QStringLiteral("/.config/Quorvix/Harvelon/Preferences");
}

QString RealInputSession::settingsText() const {
    QFile f(settingsPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Collects the values of a key in file order, one for each line that has it, so a repeated key
// gives several. The key includes its "=": "WindowLeft=" on a line with a tab at index 11 and then
// 40 gives "40". Further tabs belong to the value.
QStringList RealInputSession::settingsValues(const QString& key) const {
    QStringList values;
    for (const QString& line : settingsText().split(u'\n')) {
        const qsizetype tab = line.indexOf(u'\t');
        if (tab > 0 && line.left(tab) == key) values << line.mid(tab + 1);
    }
    return values;
}

QString RealInputSession::dataFolder() const {
    return m_home + QStringLiteral("/.local/share/Quorvix/Harvelon");
}

QString RealInputSession::downloadFolder() const {
    return m_root.path() + QStringLiteral("/Downloads");
}

QStringList RealInputSession::savedFiles() const {
    QStringList files;
    const QDir base(downloadFolder());
    // Hidden files and subfolders are included, so unexpected leftovers show up as well. The
    // iterator promises no order, so the relative paths are sorted to make comparisons repeatable.
    QDirIterator it(downloadFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << base.relativeFilePath(it.next());
    files.sort();
    return files;
}

// Returns the lines of the "opened" file in the hooks folder. A file that is not there simply
// means an empty list, not an error.
QStringList RealInputSession::opened() const {
    QFile f(m_hooks + QStringLiteral("/opened"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Creates an empty marker file, whose presence alone is the signal. Nothing here removes it again,
// so it stays for the rest of the session, across a relaunch() too.
void RealInputSession::makeOpenerFail() {
    QFile f(m_hooks + QStringLiteral("/opener-fails"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << f.errorString().toStdString();
}

// Gives the output of the latest process started by launch() or relaunch(), as far as it has been
// written. Second copies from startAgain() write to a log of their own.
QString RealInputSession::applicationLog() const {
    QFile f(m_root.path() + QStringLiteral("/app.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
