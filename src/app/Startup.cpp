#include "app/Startup.h"

#include "app/CancelChord.h"
#include "app/HarvelonApplication.h"
#include "app/Main.h"
#include "app/Menu.h"
#include "app/SingleInstance.h"
#include "app/TestHooks.h"
#include "app/gFileTypes.h"
#include "common/EventDispatch.h"
#include "core/desktop/LogFailureBox.h"
#include "core/desktop/Pictures.h"
#include "crawler/worker/CrawlEngine.h"
#include "crawler/worker/PartFileSweep.h"
#include "settings/CredentialStore.h"
#include "settings/SettingsStore.h"
#include "ui/info/Dlg_Progress.h"
#include "ui/info/WebView.h"
#include "ui/preferences/PasswordNotKeptAlert.h"

#include <QTimer>
#include <QWindow>

namespace {
CrawlEngine* g_engine = nullptr;

// Lets the keyring go on once the first window has been exposed and painted (the painting happens
// inside the exposure's handling; the release is queued behind it).
class ReleaseKeyringOnFirstExposure : public QObject {
public:
    explicit ReleaseKeyringOnFirstExposure(QObject* parent) : QObject(parent) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && watched->isWindowType() &&
            static_cast<QWindow*>(watched)->isExposed()) {
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(0, this, [] { releaseSystemCredentialStores(); });
        }
        return false;
    }
};
} // namespace

CrawlEngine* applicationEngine() {
    return g_engine;
}

ApplicationEngine::ApplicationEngine(CrawlEngine& engine) {
    g_engine = &engine;
}

ApplicationEngine::~ApplicationEngine() {
    g_engine = nullptr;
}

void _InitFileTypes() {
    gFileTypes::_Initialize();
}

void installMenuBar(Main& app) {
    app.MenuBar = &Menu::instance();
}

std::unique_ptr<Main> _NewAppInstance() {
    auto app = std::make_unique<Main>();
    installMenuBar(*app);
    return app;
}

void _ApplicationAddMenuHandlers() {
    Main* app = App();
    if (!app) return;
    Menu& bar = Menu::instance();
    bar.AddMenuHandler(QStringLiteral("FileNew"), [app] { return app->_FileNew_Action(); });
    bar.AddMenuHandler(QStringLiteral("AppleAboutMenu"), [app] { return app->_AppleAboutMenu_Action(); });
    bar.AddMenuHandler(QStringLiteral("FileOpen"), [app] { return app->_FileOpen_Action(); });
    bar.AddMenuHandler(QStringLiteral("WindowMenuUntitled"),
                       [app] { return app->_WindowMenuUntitled_Action(); });
    bar.AddMenuHandler(QStringLiteral("HelpAppMenu"), [app] { return app->_HelpAppMenu_Action(); });
    bar.AddMenuHandler(QStringLiteral("HelpHomePageMenu"), [app] { return app->_HelpHomePageMenu_Action(); });
    bar.AddMenuHandler(QStringLiteral("HelpSupportMenu"), [app] { return app->_HelpSupportMenu_Action(); });
    bar.AddMenuHandler(QStringLiteral("AppleCheckForUpdatesMenu"),
                       [app] { return app->_AppleCheckForUpdatesMenu_Action(); });
    bar.AddMenuHandler(QStringLiteral("HelpWhatsNewMenu"), [app] { return app->_HelpWhatsNewMenu_Action(); });
}

void clearTemporaryFiles(const Main& app) {
    // No crawl of this run has begun yet: what lies there was left by a run that never removed it. A file
    // another running copy has open stays.
    PartFileSweep::sweep(app.Folder_TemporaryFiles);
}

int _Main(int argc, char** argv) {
    // No graphics context is asked for here: the first web window makes the one its views share
    // (WebEngineModule), so that a launch without one loads no graphics driver.
    useQtEventDispatcher();
    WebViews::prepareEngine();
    HarvelonApplication qapp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Harvelon"));
    QCoreApplication::setApplicationVersion(QStringLiteral("3.4.8"));
    QGuiApplication::setDesktopFileName(QStringLiteral("harvelon"));
    installLogFailureBox();
    TestHooks::installFromEnvironment();
    // A second launch on the same settings brings the running Harvelon forward instead of running beside it.
    SingleInstance instance(SettingsStore::folders().preferences + QStringLiteral("/Quorvix/Harvelon"));
    switch (instance.start()) {
    case SingleInstance::Role::HandedOver:
        return 0;
    case SingleInstance::Role::Busy:
        SingleInstance::tellBusy();
        return 1;
    case SingleInstance::Role::Primary:
    case SingleInstance::Role::Alone:
        break;
    }
    // The settings ask the keyring for the proxy password at once; the answer may come after the window.
    holdSystemCredentialStores();
    new ReleaseKeyringOnFirstExposure(&qapp);

    // The crawl's threads, one set for every window; they outlive the application object and its
    // windows, and stop once the windows have ended their crawls as the application quits.
    CrawlEngine engine;
    const ApplicationEngine named(engine);

    _InitFileTypes();
    std::unique_ptr<Main> app = _NewAppInstance();
    _ApplicationAddMenuHandlers();
    HarvelonApplication::connectEvents(&qapp);
    QObject::connect(&instance, &SingleInstance::reopenRequested, app.get(), [] {
        if (Main* main = App()) main->Event_ReopenRequested();
    });
    QObject::connect(&qapp, &QCoreApplication::aboutToQuit, &qapp,
                     [&engine] { engine.shutdown(QDeadlineTimer(3000)); });
    // The migration of an older version's files, during the opening event, shows its progress here.
    Dlg_Progress::installAsMigrationProgress();
    // A proxy password the keyring cannot keep is announced while the user can still act on it.
    PasswordNotKeptAlert::install();
    CancelChord::install();

    // The opening event runs before the loop; the first document follows once the loop runs.
    HarvelonApplication::deliverGuarded([&] {
        app->Event_Opening();
        return true;
    });
    clearTemporaryFiles(*app);
    if (const QIcon& icon = Pictures::byName(app->Prefs_AppIcon); !icon.isNull())
        QApplication::setWindowIcon(icon);
    QTimer::singleShot(0, app.get(), [&app] { app->Event_DocumentCreated(); });

    const int rc = qapp.exec();
    app.reset();
    // The credential store's thread finishes the last save's write and ends while Qt is still there.
    SettingsStore::setCredentialStore(nullptr);
    return rc;
}
