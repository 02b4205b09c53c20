// The update check at launch: at most once a day, silently, after asking, or not at all.
#include "app/AppServices.h"
#include "app/Main.h"
#include "common/Texts.h"
#include "common/desktop/qvToolboxDesktop.h"

void Main::Prefs_CheckForUpdates() {
    const qint64 today = qvToolbox::Date_ConvertToNumber(AppServices::now());
    if (today == Prefs_LastUpdateCheckDate || Prefs_CheckForUpdatesAtLaunch == 0) return;

    // The day counts as done before anything is asked or checked.
    Prefs_LastUpdateCheckDate = qvToolbox::Date_ConvertToNumber(AppServices::now());
    Prefs_Save();

    if (Prefs_CheckForUpdatesAtLaunch == 1) {
        AppServices::startUpdateCheck(AppServices::kProductSKU, AppServices::kProductName, false);
        return;
    }

    const qint64 answer = qvToolbox::Interface_ShowAlert(
        qvToolbox::kAlertIconQuestion, kCheckForUpdates::kSoftwareUpdate(),
        LocalizedText::fillPlaceholders(kCheckForUpdates::kCheckforUpdatesatLaunchMessage(),
                                        {AppServices::kProductName}),
        LocalizedText::fillPlaceholders(kCheckForUpdates::kCheckforUpdatesatLaunchComment(),
                                        {AppServices::kProductName}),
        kStandardButtons::kActivateBtn(), kStandardButtons::kDeactivateBtn(),
        kCheckForUpdates::kCheckNowBtn(), true, true, nullptr, false);

    if (answer == qvToolbox::kAlertChoiceAction) {
        Prefs_CheckForUpdatesAtLaunch = 1;
        Prefs_Save();
        AppServices::startUpdateCheck(AppServices::kProductSKU, AppServices::kProductName, false);
    } else if (answer == qvToolbox::kAlertChoiceAlternate) {
        // "Check Now" leaves the choice open: the question comes back on the next day's launch.
        AppServices::startUpdateCheck(AppServices::kProductSKU, AppServices::kProductName, true);
    } else {
        Prefs_CheckForUpdatesAtLaunch = 0;
        Prefs_Save();
    }
}
