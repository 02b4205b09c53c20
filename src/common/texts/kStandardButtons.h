#pragma once
// Captions of buttons and toolbar items, and of the few menu items, alert buttons and window titles that
// reuse the same words. Each constant answers its text in the given language (empty = the user's current
// language), with the English default when no translation has it. Placeholders are left for the caller to
// fill.

#include <QString>

namespace kStandardButtons {
QString kNewBtn(const QString& language = {});                    // "New"
QString kCloseBtn(const QString& language = {});                  // "Close"
QString kDeleteBtn(const QString& language = {});                 // "Delete"
QString kAddBtn(const QString& language = {});                    // "Add"
QString kCancelBtn(const QString& language = {});                 // "Cancel"
QString kOkBtn(const QString& language = {});                     // "OK"
QString kSaveBtn(const QString& language = {});                   // "Save"
QString kReplaceBtn(const QString& language = {});                // "Replace"
QString kSelectBtn(const QString& language = {});                 // "Select"
QString kSelectAsBtn(const QString& language = {});               // "Select..."
QString kFactorySettingsBtn(const QString& language = {});        // "Factory Settings"
QString kStopBtn(const QString& language = {});                   // "Stop"
QString kDuplicateBtn(const QString& language = {});              // "Duplicate"
QString kEditAsBtn(const QString& language = {});                 // "Edit..."
QString kNotYetBtn(const QString& language = {});                 // "Not yet"
QString kPauseBtn(const QString& language = {});                  // "Pause"
QString kPreferencesBtn(const QString& language = {});            // "Preferences"
QString kHelpBtn(const QString& language = {});                   // "Help"
QString kDownloadBtn(const QString& language = {});               // "Download"
QString kResumeBtn(const QString& language = {});                 // "Resume"
QString kActivateBtn(const QString& language = {});               // "Activate"
QString kDeactivateBtn(const QString& language = {});             // "Deactivate"
QString kSaveAsBtn(const QString& language = {});                 // "Save As..."
QString kEditBtn(const QString& language = {});                   // "Edit"
QString kWhatsNewBtn(const QString& language = {});               // "What's new?"
QString kGetInfoBtn(const QString& language = {});                // "Get Info"
QString kRestoreFactorySettingsBtn(const QString& language = {}); // "Restore Factory Settings"
QString kSubmitReviewBtn(const QString& language = {});           // "Submit Review"
} // namespace kStandardButtons
