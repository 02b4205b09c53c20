#include "ui/review/SpellingTextEdit.h"

#include "ui/review/SpellChecker.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QThreadPool>

#include <utility>

// Underlines the words the dictionary does not know, block by block as the text changes.
class SpellingHighlighter : public QSyntaxHighlighter {
public:
    explicit SpellingHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
        m_misspelled.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
        m_misspelled.setUnderlineColor(Qt::red);
    }

    void setChecker(std::shared_ptr<SpellChecker> checker) {
        m_checker = std::move(checker);
        rehighlight();
    }

protected:
    void highlightBlock(const QString& text) override {
        if (!m_checker) return;
        for (const SpellChecker::Word& w : SpellChecker::WordsOf(text))
            if (!m_checker->IsCorrect(text.mid(w.start, w.length)))
                setFormat(int(w.start), int(w.length), m_misspelled);
    }

private:
    std::shared_ptr<SpellChecker> m_checker;
    QTextCharFormat m_misspelled;
};

// The dictionary of the process, shared by every box and loaded once; used on the window's thread only.
struct SpellingDelivery {
    QString folder = SpellChecker::SystemFolder();
    // Counts the changes of folder: a load begun before one is dropped when it ends.
    int generation = 0;
    bool loading = false;
    bool loaded = false;
    std::shared_ptr<SpellChecker> checker;
    QList<QPointer<SpellingTextEdit>> waiting;

    static SpellingDelivery& instance() {
        static SpellingDelivery d;
        return d;
    }

    void ask(SpellingTextEdit* box) {
        if (loaded) {
            if (checker) box->useChecker(checker);
            return;
        }
        waiting.append(box);
        if (loading) return;
        loading = true;
        // The application object outlives the task: it waits for the pool's tasks when it goes.
        QCoreApplication* app = QCoreApplication::instance();
        QThreadPool::globalInstance()->start([app, folder = folder, generation = generation] {
            const QString path = SpellChecker::DictionaryFor(QLocale::system().name(), folder);
            std::shared_ptr<SpellChecker> found(SpellChecker::Load(path).release());
            QMetaObject::invokeMethod(
                app, [generation, found] { instance().arrived(generation, found); }, Qt::QueuedConnection);
        });
    }

    void arrived(int from, const std::shared_ptr<SpellChecker>& found) {
        if (from != generation) return;
        loading = false;
        loaded = true;
        checker = found;
        const QList<QPointer<SpellingTextEdit>> boxes = std::exchange(waiting, {});
        if (!checker) return;
        for (const QPointer<SpellingTextEdit>& box : boxes)
            if (box) box->useChecker(checker);
    }
};

SpellingTextEdit::SpellingTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    m_highlighter = new SpellingHighlighter(document());
}

SpellingTextEdit::~SpellingTextEdit() = default;

void SpellingTextEdit::setDictionaryFolder(const QString& folder) {
    SpellingDelivery& d = SpellingDelivery::instance();
    d.folder = folder;
    ++d.generation;
    d.loading = false;
    d.loaded = false;
    d.checker.reset();
    d.waiting.clear();
}

void SpellingTextEdit::startSpelling() {
    if (m_asked) return;
    m_asked = true;
    SpellingDelivery::instance().ask(this);
}

bool SpellingTextEdit::isSpellChecking() const {
    return m_checker != nullptr;
}

void SpellingTextEdit::useChecker(const std::shared_ptr<SpellChecker>& checker) {
    m_checker = checker;
    m_highlighter->setChecker(checker);
    Q_EMIT spellingStarted();
}

void SpellingTextEdit::focusInEvent(QFocusEvent* event) {
    startSpelling();
    QPlainTextEdit::focusInEvent(event);
}

void SpellingTextEdit::contextMenuEvent(QContextMenuEvent* event) {
    // From the keyboard the menu is about the word at the text cursor.
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? cursorRect().center() : event->pos();
    QMenu* menu = createSpellingMenu(at);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMenu* SpellingTextEdit::createSpellingMenu(const QPoint& position) {
    QMenu* menu = createStandardContextMenu(position);
    if (!m_checker || isReadOnly()) return menu;
    const QTextCursor at = cursorForPosition(position);
    const QTextBlock block = at.block();
    const QString text = block.text();
    const qsizetype offset = at.positionInBlock();
    for (const SpellChecker::Word& w : SpellChecker::WordsOf(text)) {
        // A click on a word's last half puts the cursor just after it.
        if (offset < w.start || offset > w.start + w.length) continue;
        const QString word = text.mid(w.start, w.length);
        if (m_checker->IsCorrect(word)) break;
        QList<QAction*> choices;
        const int start = block.position() + int(w.start);
        for (const QString& suggestion : m_checker->Suggestions(word).mid(0, kMostSuggestions)) {
            auto* choice = new QAction(QString(suggestion).replace(u'&', QStringLiteral("&&")), menu);
            connect(choice, &QAction::triggered, this,
                    [this, start, word, suggestion] { replaceWord(start, word, suggestion); });
            choices.append(choice);
        }
        if (choices.isEmpty()) break;
        QAction* first = menu->actions().value(0);
        menu->insertActions(first, choices);
        menu->insertSeparator(first);
        break;
    }
    return menu;
}

void SpellingTextEdit::replaceWord(int start, const QString& word, const QString& replacement) {
    QTextCursor cursor(document());
    cursor.setPosition(start);
    cursor.setPosition(start + int(word.size()), QTextCursor::KeepAnchor);
    // The text may have changed since the menu was made: only that word is replaced.
    if (cursor.selectedText() != word) return;
    cursor.insertText(replacement);
    setTextCursor(cursor);
}
