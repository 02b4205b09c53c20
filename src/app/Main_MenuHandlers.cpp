// The menu items the application answers whether or not a main window is open.
#include "app/AppServices.h"
#include "app/Main.h"
#include "ui/info/Dlg_About.h"
#include "ui/info/Dlg_Support_Chat.h"

#include <QUrl>

bool Main::_FileNew_Action() {
    Document_Create();
    // For an application handler in Menu the answer ends the search either way, so false starts
    // nothing further.
    return false;
}

bool Main::_AppleAboutMenu_Action() {
    Dlg_About::instance()->showInFront();
    return false;
}

bool Main::_FileOpen_Action() {
    return false;
}

bool Main::_WindowMenuUntitled_Action() {
    return false;
}

bool Main::_HelpAppMenu_Action() {
    Help_Show();
    return true;
}

bool Main::_HelpHomePageMenu_Action() {
    AppServices::openUrl(QUrl(AppServices::homePageAddress()));
    return false;
}

bool Main::_HelpSupportMenu_Action() {
    Dlg_Support_Chat::instance()->showInFront();
    return false;
}

bool Main::_AppleCheckForUpdatesMenu_Action() {
    // The last argument is true as for the "Check Now" answer; the automatic check at launch
    // passes false. The stored date of the last check is left alone.
    AppServices::startUpdateCheck(AppServices::kProductSKU, AppServices::kProductName, true);
    return false;
}

bool Main::_HelpWhatsNewMenu_Action() {
    ShowWhatsNew();
    return true;
}
