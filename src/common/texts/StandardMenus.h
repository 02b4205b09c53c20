#pragma once
// Captions of the standard menus and menu items of the menu bar.
// Each constant answers its text in the given language (empty = the user's current language), with the
// English default when no translation has it. Placeholders are left for the caller to fill.

#include <QString>

namespace StandardMenus {
QString kFileMenu(const QString& language = {});            // "File"
QString kEditMenu(const QString& language = {});            // "Edit"
QString kFileNewMenu(const QString& language = {});         // "New"
QString kFileCloseMenu(const QString& language = {});       // "Close"
QString kFileQuitMenu(const QString& language = {});        // "Quit"
QString kEditUndoMenu(const QString& language = {});        // "Undo"
QString kEditCutMenu(const QString& language = {});         // "Cut"
QString kEditCopyMenu(const QString& language = {});        // "Copy"
QString kEditPasteMenu(const QString& language = {});       // "Paste"
QString kEditClearMenu(const QString& language = {});       // "Clear"
QString kEditSelectAllMenu(const QString& language = {});   // "Select All"
QString kWindowMenu(const QString& language = {});          // "Window"
QString kEditPreferencesMenu(const QString& language = {}); // "Preferences..."
QString kHelpMenu(const QString& language = {});            // "Help"
QString kHelpAppHelpMenu(const QString& language = {});     // "%1 Help"
QString kHelpSupportMenu(const QString& language = {});     // "Contact Support"
QString kHelpHomePageMenu(const QString& language = {});    // "%1 Home Page"
QString kAppleAboutMenu(const QString& language = {});      // "About %1..."
} // namespace StandardMenus
