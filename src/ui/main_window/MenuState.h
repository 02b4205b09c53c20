#pragma once
// What the main window's menu items show for a crawl state and the address box's focus. Shortcuts are
// given as the key alone ("K", "P", "."), taken with the Command modifier (Ctrl here); an empty
// shortcut leaves the item without one.

#include <QKeySequence>
#include <QString>

struct MenuState {
    // Enabled in every state.
    bool showDownloadFolderEnabled = true;
    bool dumpEnabled = true;
    bool closeEnabled = true;

    bool selectAllEnabled = false;
    bool undoEnabled = false;

    QString dumpText;
    QString dumpShortcut;
    bool pauseEnabled = false;
    QString pauseShortcut;
    bool preferencesEnabled = false;

    bool operator==(const MenuState&) const = default;
};

// pushStartCaption is the crawl-state caption of the window's hidden Dump button; a crawl that is
// being cancelled counts as idle.
MenuState ComputeMenuState(const QString& pushStartCaption, bool isPaused, bool boxFocused,
                           const QString& boxText, const QString& undoBuffer);

// The key sequence of a shortcut key given alone; empty for an empty key.
QKeySequence CommandShortcut(const QString& key);
