#pragma once
// The process's QApplication. It hands the platform's application events to the application object:
// activation and deactivation (applicationStateChanged), quitting (aboutToQuit), documents handed to
// the application (QFileOpenEvent), and every exception that leaves an event handler (notify), which
// becomes Main::Event_UnhandledException instead of ending the process. That event always runs on the
// window thread: an exception on another thread is handed over to it.

#include <QApplication>
#include <QObject>

#include <functional>

class Main;

class HarvelonApplication : public QApplication {
public:
    HarvelonApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Connects the platform's application signals and events of app to the events of the application
    // object (works on any QApplication).
    static void connectEvents(QApplication* app);
    // Runs deliver; an exception that leaves it is handed to the application object's
    // unhandled-exception event (at once on the window thread, posted to it from any other) and
    // answered with fallback.
    static bool deliverGuarded(const std::function<bool()>& deliver, bool fallback = false);
    // The window in front: the active one, else the one last active that is still shown, else a shown
    // main window; nullptr when nothing is shown.
    static QWidget* frontWindow();
};
