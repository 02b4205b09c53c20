#pragma once
// A plain text box that checks its spelling as the desktop's text boxes do: misspelled words get the wavy
// spelling underline, and the context menu of such a word offers what may have been meant above the usual
// edit items; choosing one puts it in the word's place. The dictionary follows the user's language
// (English when none of it is installed) and is loaded on a background thread the first time the box
// takes the keyboard; until it is there, and for good without a dictionary or the spelling library, the
// box is a plain text box.
//
// Only the lines in view are checked, again whenever the text changes or moves, so that a check takes
// the same short time however long the text (a megabyte pasted on one line included); the marks are drawn
// over the text (its extra selections), never written into it. A line of more than a hundred thousand
// characters is drawn without the font's shaping rules (kerning, ligatures), which halves what each key
// typed into it costs.

#include <QPlainTextEdit>

#include <memory>

class QMenu;
class SpellChecker;

class SpellingTextEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit SpellingTextEdit(QWidget* parent = nullptr);
    ~SpellingTextEdit() override;

    // Asks for the dictionary, as the box's first focus does; the words are marked once it has come.
    void startSpelling();
    // Whether a dictionary checks the words.
    bool isSpellChecking() const;
    // The context menu for a point of the viewport: for a misspelled word there, what may have been meant
    // (at most kMostSuggestions), then the usual edit items. The caller owns it.
    QMenu* createSpellingMenu(const QPoint& position);
    static constexpr int kMostSuggestions = 8;

    // Where dictionaries are looked for: the system's folder, or another for tests. Setting it drops the
    // dictionary loaded so far; boxes that have one keep it.
    static void setDictionaryFolder(const QString& folder);

Q_SIGNALS:
    // The dictionary has come and the words are marked. Not sent when there is none.
    void spellingStarted();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend struct SpellingDelivery;
    void useChecker(const std::shared_ptr<SpellChecker>& checker);
    void replaceWord(int start, const QString& word, const QString& replacement);
    void followLongLines(int from, int added);
    void markVisibleWords();

    std::shared_ptr<SpellChecker> m_checker;
    bool m_asked = false;
};
