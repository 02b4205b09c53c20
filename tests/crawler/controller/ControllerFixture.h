/*
 * SetUp writes known values into the shared application settings, builds the controller on the
 * fake view and sends it the opening and activation events, so a test body begins with an idle,
 * activated crawl. A test then plays the user by setting view fields and calling the controller,
 * and plays the workers by reporting through the interface handler. Results are read back from the
 * view's plain fields, the queue's cells and the workers' counters. Changed settings are announced
 * through the feed, while time stands still until a test moves the tick.
 */
#pragma once
// A crawl document without a window: a fake view that records what the crawl shows, fake workers that
// record how they were started, and a fixture that resets the application's settings for each test and
// gives the crawl an environment on the application object, as the shell does.

#include "crawler/controller/CrawlController.h"
#include "crawler/worker/HTTP_Socket.h"
#include "support/CrawlTestSupport.h"
#include "support/TestRun.h"

#include <QMap>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// googletest finds this overload by argument-dependent lookup and uses it in failure messages,
// which then show the text in quotes instead of a dump of its elements.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

class FakeView : public CrawlView {
public:
    QString address;
    QString title = QStringLiteral("untitled 1");
    bool addressEnabled = true;
    int focusCount = 0;
    int selectionStart = -1;
    int selectionLength = -1;
    QStringList rows;
    QMap<Label, QString> labels;
    QMap<Canvas, QString> canvases; // picture names
    // A tool that was never set reads as false through operator[], just like a disabled one.
    QMap<Tool, bool> tools;
    QString dumpCaption;
    bool authEnabled = true;
    bool progressVisible = false;
    double progress = 0;
    int progressMaximum = -1;
    int selectedRow = -1;
    int menuUpdates = 0;
    int beeps = 0;
    int attentionRequests = 0;
    bool commandKey = false;
    QStringList openedFolders;

    QString addressText() const override { return address; }
    void setAddressText(const QString& text) override { address = text; }
    void focusAddress() override { ++focusCount; }
    void selectAddressText(int start, int length) override {
        selectionStart = start;
        selectionLength = length;
    }
    void setAddressEnabled(bool enabled) override { addressEnabled = enabled; }
    void setAddressRows(const QStringList& r) override { rows = r; }
    QString windowTitle() const override { return title; }
    QString labelText(Label label) const override { return labels.value(label); }
    void setLabelText(Label label, const QString& text) override { labels[label] = text; }
    void setCanvasPicture(Canvas canvas, const QString& picture) override { canvases[canvas] = picture; }
    void setToolEnabled(Tool tool, bool enabled) override { tools[tool] = enabled; }
    void setDumpCaption(const QString& caption) override { dumpCaption = caption; }
    void setAuthEnabled(bool enabled) override { authEnabled = enabled; }
    void setProgressVisible(bool visible) override { progressVisible = visible; }
    double progressValue() const override { return progress; }
    void setProgressValue(double value) override { progress = value; }
    void setProgressMaximum(int maximum) override { progressMaximum = maximum; }
    void selectQueueRow(int row) override { selectedRow = row; }
    void updateMenus() override { ++menuUpdates; }
    void beep() override { ++beeps; }
    void requestAttention() override { ++attentionRequests; }
    bool isCommandKeyDown() const override { return commandKey; }
    void openFolder(const QString& path) override { openedFolders.append(path); }

    QString label(Label l) const { return labels.value(l); }
};

// A worker that fetches nothing: it records how the pool started it.
class FakeWorker : public HTTP_Socket {
public:
    FakeWorker(const QString& start, qint64 number, HTTP_InterfaceHandler* handler)
        : HTTP_Socket(start, number, handler), startUrl(start) {}
    QString startUrl;
    int connects = 0;
    int walks = 0;
    int disconnects = 0;
    // Marks the worker as running, as the controller's check for the end of a crawl expects.
    // Disconnect below only counts and leaves the mark set, so tests clear isConnected by hand to
    // close a worker.
    void Connect() override {
        ++connects;
        isConnected = true;
    }
    void GotoNextURLinList() override { ++walks; }
    void Disconnect() override { ++disconnects; }
};

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppSettings& m = *RunSettings();
        m.Prefs_URL_List = TextGrid(0, 5);
        m.Prefs_URL_Skip = TextGrid(0, 3);
        m.etx_map = TextGrid(0, 0);
        m.Url_History = QStringList{QString()};
        m.Prefs_HistoryMaximun = 25;
        m.Prefs_Connections = 6;
        m.Prefs_TimeOut = 10;
        m.Prefs_Bandwidth = 250;
        // Workers receive this 0 as a depth of 500, which the pool test checks.
        m.Prefs_DephLevel = 0;
        m.Prefs_ExtractLinks = 1;
        m.Prefs_LogEmails = 0;
        m.Prefs_FileSize1 = 0;
        m.Prefs_FileSize2 = 0;
        m.Prefs_FileHandling = 0;
        applicationActive = true;
        auto env = appLogEnvironment();
        // The environment keeps a plain pointer to the fixture's feed, so the feed has to outlive
        // the controller.
        env->settings = &feed;
        env->applicationActive = [this] { return applicationActive; };
        env->urlHistory = [] { return RunSettings()->Url_History; };
        env->storeUrlHistory = [](const QStringList& history) {
            RunSettings()->Url_History = history;
            RunSettings()->Prefs_Save();
        };
        env->storeDumpType = [](qint64 dumpType) { RunSettings()->Prefs_ExtractLinks = dumpType; };
        environment = env;
        controller = std::make_unique<CrawlController>(&view, environment);
        controller->setTickSource([this] { return tick; });
        // Installed before any crawl starts, since the pool is built at the start. The vector only
        // records the pointers in build order and is not told when the pool drops a worker, so
        // tests clear it before a rebuild they want to inspect.
        controller->setWorkerFactory(
            [this](const QString& start, qint64 number, HTTP_InterfaceHandler* handler) {
                auto* w = new FakeWorker(start, number, handler);
                workers.push_back(w);
                return w;
            });
        controller->Event_Opening();
        controller->Event_Activated();
    }
    // The controller goes first, while the workers list and the tick that its lambdas reach
    // through this still exist; both are declared after it. A test that has already reset it does
    // no harm.
    void TearDown() override { controller.reset(); }

    HTTP_InterfaceHandler& h() { return controller->InterfaceHandler; }
    // The application's settings changed (as the application object announces it).
    void settingsChanged() { feed.notifyChanged(); }
    QueueModel& q() { return *controller->model(); }
    // The cast holds because the fixture's factory builds nothing but FakeWorker. A slot the
    // controller has emptied gives null.
    FakeWorker* worker(int slot) { return static_cast<FakeWorker*>(controller->HTTPSocket.value(slot)); }

    // Appends rows with the given states (empty = waiting).
    void addRows(const QStringList& states) {
        // Column 15 holds the state: empty waits, a number is the claim of the worker with that
        // id, and Done is finished. After a start, row 0 is the seed, so the first state given
        // here lands in row 1.
        for (const QString& state : states) {
            const int r = q().appendRow();
            q().setCell(r, 1, QStringLiteral("http://h/%1").arg(r));
            q().setCell(r, 15, state);
        }
    }
    void addListEntry(const QString& address, const QString& name, bool enabled) {
        TextGrid& lists = RunSettings()->Prefs_URL_List;
        const int r = lists.appendRow();
        lists.set(r, 1, address);
        lists.set(r, 2, name);
        lists.set(r, 3, enabled ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // Starts a crawl of text with fake workers.
    void start(const QString& text) {
        // Dump_Start acts on the current state, so this begins a new crawl only from idle; a
        // running crawl would be cancelled and a paused one resumed.
        view.address = text;
        controller->Dump_Start();
    }
    // Whether the application is the active one, as the environment answers the crawl.
    bool applicationActive = true;
    // The settings the crawl's feed reads: the run's, unless a test stands in a launch of its own.
    AppSettings* appSettings = RunSettings();
    // The lambda follows the pointer at each read, so assigning appSettings redirects the feed
    // without rebuilding it.
    CrawlSettingsFeed feed{[this] { return CrawlSettings::FromApplication(*appSettings); }};
    std::shared_ptr<const CrawlEnvironment> environment;
    FakeView view;
    std::unique_ptr<CrawlController> controller;
    std::vector<FakeWorker*> workers;
    qint64 tick = 0;
};
