// Start-up benchmark: starts the program under Xvfb on an existing settings file and measures the time from
// exec until its main window is mapped, and the resident memory once it has shown and sits idle; the same
// for a minimal Qt Widgets window (minimal_window) in the same run, alternating, so that both meet the same
// load. Prints medians, the ratio of the times and whether the web engine was mapped.
//
//   startup_bench [--runs N] [--idle-ms N] [--program PATH] [--minimal PATH] [--also PATH]...
//
// --also adds another build of the program (an earlier one, say) to the same alternation, so that a
// change is compared under the same load.
//
// Not part of the tests: scripts/bench --profile startup runs it.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <sys/select.h>

namespace {

// One launch. The time runs from just before the process is started to the mapped window; the
// other two values are read after the idle wait. A launch without a window gives no Run at all.
struct Run {
    double seconds = 0;
    double residentMb = 0;
    bool webEngineMapped = false;
};

// runs gets one entry per measured round; the warm-up launch is not among them.
struct Program {
    QString name;
    QString path;
    std::vector<Run> runs;
};

// Takes the list by value because it sorts it. An even count gives the mean of the middle two: 1,
// 2, 3, 10 gives 2.5.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The value of one "Key: value kB" line of /proc/<pid>/status, in MB.
double statusMb(qint64 pid, const char* key) {
    // key includes its colon, as in "VmRSS:". What follows, "51200 kB" once trimmed, is split at
    // the space, and 51200 / 1024 gives 50 MB. An unreadable file and a missing key both give 0.
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Searches the list of mapped files, so a library loaded while the program runs is seen as well as
// one linked at start. An unreadable list counts as not mapped.
bool mapsWebEngine(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/maps").arg(pid));
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("libQt6WebEngine");
}

// The process id stored with the window in _NET_WM_PID, or nothing when the property is missing or
// has another form.
std::optional<qint64> windowPid(Display* display, Window window) {
    const Atom property = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) != Success ||
        !data)
        return std::nullopt;
    std::optional<qint64> pid;
    // Xlib hands out format 32 data as C longs, 8 bytes each on 64-bit Linux, hence the cast to
    // unsigned long and not to a 32-bit type.
    if (count == 1 && format == 32) pid = qint64(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
    return pid;
}

// Waits for a top-level window of that process to be mapped; answers false after timeoutMs.
bool waitForMapped(Display* display, qint64 pid, int timeoutMs) {
    // The window must belong to the very process that was started: one opened by the child of a
    // launcher script carries another pid and is passed over until the time runs out.
    QElapsedTimer clock;
    clock.start();
    const int fd = ConnectionNumber(display);
    while (clock.elapsed() < timeoutMs) {
        // The queue is emptied before select, because events that Xlib has already read from the
        // socket no longer make the descriptor readable.
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            // Menus, tool tips and the like set override_redirect and are not taken for the main
            // window.
            if (event.type != MapNotify || event.xmap.override_redirect) continue;
            if (windowPid(display, event.xmap.window) == pid) return true;
        }
        fd_set read;
        FD_ZERO(&read);
        FD_SET(fd, &read);
        // At most 20 ms, so the timeout is checked even when no event comes. Set anew in each
        // turn, as select on Linux overwrites it with the time left.
        timeval wait{0, 20000};
        ::select(fd + 1, &read, nullptr, nullptr, &wait);
    }
    return false;
}

// XSync waits for the server's answer, so events still on their way are in the queue too and are
// discarded with the rest. The next wait then starts without windows of the launch before.
void drain(Display* display) {
    XSync(display, False);
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
    }
}

// Owns the private X server, the connection to it and a temporary home, which the launches share.
// start must have returned true before measure is called, as measure uses the connection
// unchecked.
class Bench {
public:
    bool start() {
        if (!m_root.isValid()) return false;
        m_home = m_root.path() + QStringLiteral("/home");
        for (const char* d :
             {"/.config/Quorvix/Harvelon", "/.local/share", "/.cache", "/runtime", "/Documents"})
            if (!QDir().mkpath(m_home + QString::fromLatin1(d))) return false;
        // The XDG rules ask for a runtime folder that only its owner can enter.
        QFile::setPermissions(m_home + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_xvfb.setProgram(QStringLiteral("Xvfb"));
        // With -displayfd the server picks a free display number and writes it to the given
        // descriptor, here its standard output, once it is ready. A "7" read from there becomes
        // the display ":7".
        m_xvfb.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("1600x1200x24"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp")});
        m_xvfb.start();
        if (!m_xvfb.waitForStarted(10000)) return false;
        QElapsedTimer clock;
        clock.start();
        // Ends with the first full line or after about 20 s; an empty number then makes start
        // fail.
        while (!m_xvfb.canReadLine() && clock.elapsed() < 20000)
            m_xvfb.waitForReadyRead(200);
        const QByteArray number = m_xvfb.readLine().trimmed();
        if (number.isEmpty()) return false;
        m_display = QStringLiteral(":") + QString::fromLatin1(number);
        m_x = XOpenDisplay(m_display.toLatin1().constData());
        if (!m_x) return false;
        // Asks for the map events of the root window's children; without it waitForMapped would
        // see none. It has to come before the first launch. No window manager is started here, so
        // main windows stay direct children of the root.
        XSelectInput(m_x, DefaultRootWindow(m_x), SubstructureNotifyMask);
        return writeSettings();
    }

    ~Bench() {
        // Closed before the server ends, since Xlib by default exits the whole process on a lost
        // connection.
        if (m_x) XCloseDisplay(m_x);
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }

    std::optional<Run> measure(const QString& program, int idleMs) {
        drain(m_x);
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(m_home);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer clock;
        // Running before the process is started, so creating the process and loading the program
        // are part of the time.
        clock.start();
        process.start(program, {});
        if (!process.waitForStarted(30000)) return std::nullopt;
        Run run;
        const bool mapped = waitForMapped(m_x, process.processId(), 60000);
        // Taken before the idle wait below, which must not count as start-up time.
        run.seconds = double(clock.nsecsElapsed()) / 1e9;
        if (mapped) {
            QThread::msleep(idleMs);
            run.residentMb = statusMb(process.processId(), "VmRSS:");
            run.webEngineMapped = mapsWebEngine(process.processId());
        }
        // Reached with or without a window, so no program is left running to load the machine
        // during the next launch. One that has not ended 10 s after the request is killed.
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
        if (!mapped) return std::nullopt;
        return run;
    }

private:
    // A settings file as a user's second launch finds it: no update check, no review question.
    bool writeSettings() {
        QSaveFile file(m_home + QStringLiteral("/.config/Quorvix/Harvelon/Preferences"));
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(
            "CheckForUpdatesAtLaunch=\t0\nLaunchCount=\t5\nReviewed=\t1\nWindowLeft=\t40\nWindowTop=\t40\n");
        file.write("Download_Path=\t" + (m_home + QStringLiteral("/Documents")).toUtf8() + "\n");
        // QSaveFile remembers a failed write and commit then answers false, so the writes above
        // need no check of their own.
        return file.commit();
    }

    QProcessEnvironment environment() const {
        // Inherited desktop, bus and toolkit variables are removed first and the bench's values
        // inserted after; the other way round the loop would remove those too. keys returns a list
        // of its own, so removing during the loop does not disturb it.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& name : env.keys())
            if (name.startsWith(QStringLiteral("XDG_")) || name.startsWith(QStringLiteral("DBUS_")) ||
                name.startsWith(QStringLiteral("QT_")) || name.startsWith(QStringLiteral("GTK")))
                env.remove(name);
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("0"));
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        env.insert(QStringLiteral("HOME"), m_home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home + QStringLiteral("/runtime"));
        // No desktop bus here: the keyring and the sleep lock find nobody at once, for both programs.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=%1/no-session-bus").arg(m_root.path()));
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                   QStringLiteral("unix:path=%1/no-system-bus").arg(m_root.path()));
        return env;
    }

    // Declared first and so destroyed last: the folder is deleted only after the X server has been
    // stopped.
    QTemporaryDir m_root{QDir::tempPath() + QStringLiteral("/hv-startup-XXXXXX")};
    QString m_home;
    QString m_display;
    QProcess m_xvfb;
    Display* m_x = nullptr;
};

QString loadAverage() {
    // Keeps the three averages of a line such as "0.52 0.58 0.59 1/467 1234".
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(file.readAll()).section(u' ', 0, 2);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 10;
    int idleMs = 3000;
    Program harvelon{QStringLiteral("harvelon"), QStringLiteral(HV_HARVELON_EXE), {}};
    Program minimal{QStringLiteral("minimal window"), QStringLiteral(HV_MINIMAL_WINDOW_EXE), {}};
    std::vector<Program> others;
    const QStringList args = app.arguments();
    // Options come in pairs with their value, hence the step of 2. A value that is no number reads
    // as 0 and is raised to the least allowed: 1 run, or 0 ms.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--runs")
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == u"--idle-ms")
            idleMs = std::max(0, args[i + 1].toInt());
        // The programs start in the temporary home: a relative path is taken from here.
        else if (args[i] == u"--program")
            harvelon.path = QFileInfo(args[i + 1]).absoluteFilePath();
        else if (args[i] == u"--minimal")
            minimal.path = QFileInfo(args[i + 1]).absoluteFilePath();
        else if (args[i] == u"--also")
            others.push_back(Program{QStringLiteral("also %1").arg(others.size() + 1),
                                     QFileInfo(args[i + 1]).absoluteFilePath(),
                                     {}});
        else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(args[i]));
            return 2;
        }
    }
    Bench bench;
    if (!bench.start()) {
        std::fprintf(stderr, "cannot start Xvfb or write the settings file\n");
        return 1;
    }
    std::printf("==== profile startup ====\n%d cores, load average %s before\n", QThread::idealThreadCount(),
                qPrintable(loadAverage()));
    // The order matters: index 0 is the program, 1 the minimal window that the ratios divide by,
    // and the --also builds follow from 2. Pointers into others stay valid because nothing is
    // added to it any more.
    std::vector<Program*> programs{&harvelon, &minimal};
    for (Program& other : others) {
        programs.push_back(&other);
        std::printf("%s: %s\n", qPrintable(other.name), qPrintable(other.path));
    }
    // The first launch of each warms the disk cache and leaves the program's settings as it keeps them.
    for (Program* p : programs)
        if (!bench.measure(p->path, 500)) {
            std::fprintf(stderr, "%s showed no window\n", qPrintable(p->path));
            return 1;
        }
    // Rounds outside and programs inside, which makes the launches alternate. A single launch
    // without a window ends the benchmark before the table.
    for (int i = 0; i < runs; ++i)
        for (Program* p : programs) {
            const std::optional<Run> run = bench.measure(p->path, idleMs);
            if (!run) {
                std::fprintf(stderr, "%s showed no window\n", qPrintable(p->path));
                return 1;
            }
            p->runs.push_back(*run);
        }
    std::printf("%-16s %10s %8s %8s %14s %12s\n", "program", "median s", "min s", "max s", "idle RSS MB",
                "web engine");
    // runs is at least 1 and a failed launch has returned above, so no list is empty when the
    // results of min_element and max_element are dereferenced.
    std::vector<double> medians;
    for (Program* p : programs) {
        std::vector<double> seconds, resident;
        bool engine = false;
        for (const Run& r : p->runs) {
            seconds.push_back(r.seconds);
            resident.push_back(r.residentMb);
            // One run with the engine mapped is enough to mark the program.
            engine = engine || r.webEngineMapped;
        }
        medians.push_back(median(seconds));
        std::printf("%-16s %10.3f %8.3f %8.3f %14.1f %12s\n", qPrintable(p->name), median(seconds),
                    *std::min_element(seconds.begin(), seconds.end()),
                    *std::max_element(seconds.begin(), seconds.end()), median(resident),
                    engine ? "mapped" : "-");
    }
    // Medians of 0.9 s and 0.6 s print 1.50x; a zero for the minimal window prints 0.00x instead
    // of dividing by it.
    std::printf("time ratio       %9.2fx   (target <= 1.5x; idle RSS target <= 50 MB)\n",
                medians[1] > 0 ? medians[0] / medians[1] : 0.0);
    for (size_t i = 2; i < programs.size(); ++i)
        std::printf("%s ratio %10.2fx\n", qPrintable(programs[i]->name),
                    medians[1] > 0 ? medians[i] / medians[1] : 0.0);
    std::printf("load average %s after, %d runs each, alternating\n", qPrintable(loadAverage()), runs);
    return 0;
}
