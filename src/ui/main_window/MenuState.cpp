/*
 * Derives the whole menu state from its arguments alone, with no state of its own, and turns bare
 * shortcut keys into key sequences.
 */
#include "ui/main_window/MenuState.h"

#include "common/Texts.h"

MenuState ComputeMenuState(const QString& pushStartCaption, bool isPaused, bool boxFocused,
                           const QString& boxText, const QString& undoBuffer) {
    MenuState s;
    if (boxFocused) {
        s.selectAllEnabled = !boxText.isEmpty();
        // Undo is offered only if it would change the text: buffer "a" with box "a" leaves it
        // disabled.
        s.undoEnabled = !undoBuffer.isEmpty() && undoBuffer != boxText;
    }
    if (pushStartCaption == kStandardButtons::kCancelBtn()) {
        s.dumpText = kStandardButtons::kCancelBtn();
        s.dumpShortcut = QStringLiteral(".");
        s.pauseEnabled = true;
        s.pauseShortcut = QStringLiteral("P");
        s.preferencesEnabled = false;
    } else if (isPaused) {
        s.dumpText = kStandardButtons::kResumeBtn();
        // The dump item takes over P to resume, so the pause item gives the key up; otherwise both
        // would claim it.
        s.dumpShortcut = QStringLiteral("P");
        s.pauseEnabled = false;
        s.pauseShortcut = QString();
        s.preferencesEnabled = false;
    } else {
        s.dumpText = Multilingua::kDump();
        s.dumpShortcut = QStringLiteral("K");
        s.pauseEnabled = false;
        s.pauseShortcut = QStringLiteral("P");
        s.preferencesEnabled = true;
    }
    return s;
}

QKeySequence CommandShortcut(const QString& key) {
    if (key.isEmpty()) return QKeySequence();
    return QKeySequence(QStringLiteral("Ctrl+") + key, QKeySequence::PortableText);
}
