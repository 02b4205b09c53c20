#pragma once
// Texts of the update check.
// Each constant answers its text in the given language (empty = the user's current language), with the
// English default when no translation has it. Placeholders are left for the caller to fill.

#include <QString>

namespace kCheckForUpdates {
QString kCheckForUpdatesMenu(const QString& language = {}); // "Check for Updates..."
QString kFreeUpgradeAvailable(
    const QString& language = {}); // "Version %1 is now available. You are using version %2. This is a free
                                   // upgrade. Would you like to automatically download this update?"
QString kVersionUpToDate(const QString& language = {});    // "You are using the latest version of %1."
QString kCheckingForUpdates(const QString& language = {}); // "Checking for updates..."
QString
kErrorContactingServer(const QString& language = {}); // "The %1 update server could not be contacted. Please
                                                      // check your Internet connection or try again later."
QString kErrorCorruptData(const QString& language = {});   // "Could not retrieve version Data. Corrupt data."
QString kDownloadSuccessful(const QString& language = {}); // "Download successful. Press 'Ok' to quit %1 and
                                                           // complete the update process."
QString kStatusDownloadingNewVersion(const QString& language = {}); // "Downloading new version..."
QString kDownloadSuccessfulComment(
    const QString& language = {}); // "To finish the installation, exit the application, double-click on the
                                   // %1 disk image you just have downloaded and follow the instructions."
QString kUpdateTitle(const QString& language = {});                 // "%1 Update"
QString kVersionUpToDateCommentShort(const QString& language = {}); // "There is no update for %1 available at
                                                                    // this time. Please try again later."
QString kSoftwareUpdate(const QString& language = {});              // "Software Update"
QString kCheckforUpdatesatLaunchComment(
    const QString& language = {}); // "This helps make sure that you always have the latest version. This
                                   // check may be turned off in the General preferences."
QString kCheckforUpdatesatLaunch(const QString& language = {}); // "Check for updates at launch"
QString kCheckNowBtn(const QString& language = {});             // "Check Now"
QString kCheckforUpdatesatLaunchMessage(
    const QString& language = {}); // "%1 can inform you when new versions are available."
} // namespace kCheckForUpdates
