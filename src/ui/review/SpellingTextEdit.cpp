#include "ui/review/SpellingTextEdit.h"

#include "ui/review/SpellChecker.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QTextBlock>
#include <QTextLayout>
#include <QThreadPool>

#include <utility>

namespace {

// A line no longer than this is laid out again whenever it is needed; a longer one keeps its layout, since
// laying it out again takes longer than a blink of the cursor (which needs it).
constexpr int kLongLine = 2000;
// How far before and after a stretch of text the runs between blanks at its edges are followed to judge
// them whole; a run longer than that is no word.
constexpr qsizetype kLongestRun = 100;

// The words of text from from to to, the runs between blanks at both ends taken whole. A run that goes on
// past kLongestRun at either end is left out.
QList<SpellChecker::Word> wordsBetween(QStringView text, qsizetype from, qsizetype to) {
    qsizetype start = from;
    while (start > 0 && from - start < kLongestRun && !text[start - 1].isSpace())
        --start;
    qsizetype end = to;
    while (end < text.size() && end - to < kLongestRun && !text[end].isSpace())
        ++end;
    const bool cutBefore = start > 0 && !text[start - 1].isSpace();
    const bool cutAfter = end < text.size() && !text[end].isSpace();
    const QStringView stretch = text.sliced(start, end - start);
    qsizetype firstBlank = 0;
    while (firstBlank < stretch.size() && !stretch[firstBlank].isSpace())
        ++firstBlank;
    qsizetype lastBlank = stretch.size();
    while (lastBlank > 0 && !stretch[lastBlank - 1].isSpace())
        --lastBlank;
    QList<SpellChecker::Word> words;
    for (SpellChecker::Word w : SpellChecker::WordsOf(stretch)) {
        if (cutBefore && w.start < firstBlank) continue;
        if (cutAfter && w.start + w.length > lastBlank) continue;
        w.start += start;
        words.append(w);
    }
    return words;
}

// The lines of a block in view, from the first whose foot is below the viewport's top edge to the first
// below its bottom edge (not included); top: where the block begins in the viewport.
std::pair<int, int> linesInView(const QTextLayout& layout, qreal top, qreal height) {
    int first = 0, count = layout.lineCount();
    while (count > 0) {
        const int step = count / 2;
        const QTextLine line = layout.lineAt(first + step);
        if (top + line.y() + line.height() <= 0) {
            first += step + 1;
            count -= step + 1;
        } else {
            count = step;
        }
    }
    int end = first;
    while (end < layout.lineCount() && top + layout.lineAt(end).y() < height)
        ++end;
    return {first, end};
}

} // namespace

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
    // After the box's own handlers: the text is laid out and scrolled by the time the words are marked.
    connect(document(), &QTextDocument::contentsChange, this, [this](int from, int, int added) {
        keepLongLayouts(from, added);
        markVisibleWords();
    });
    // The text moved in view: scrolled, or carried along by the text cursor.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect&, int dy) {
        if (dy != 0) markVisibleWords();
    });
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
    markVisibleWords();
    Q_EMIT spellingStarted();
}

void SpellingTextEdit::keepLongLayouts(int from, int added) {
    const QTextBlock last = document()->findBlock(from + added);
    for (QTextBlock b = document()->findBlock(from); b.isValid(); b = b.next()) {
        if (b.length() > kLongLine) b.layout()->setCacheEnabled(true);
        if (b == last) break;
    }
}

void SpellingTextEdit::markVisibleWords() {
    if (!m_checker) return;
    QTextCharFormat misspelled;
    misspelled.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    misspelled.setUnderlineColor(Qt::red);
    QList<QTextEdit::ExtraSelection> marks;
    QList<int> marked;
    const QPointF offset = contentOffset();
    const qreal height = viewport()->height();
    for (QTextBlock b = firstVisibleBlock(); b.isValid(); b = b.next()) {
        if (!b.isVisible()) continue;
        const qreal top = blockBoundingGeometry(b).translated(offset).top();
        if (top >= height) break;
        const QTextLayout& layout = *b.layout();
        const auto [first, end] = linesInView(layout, top, height);
        if (first >= end) continue;
        const QString text = b.text();
        const QTextLine last = layout.lineAt(end - 1);
        for (const SpellChecker::Word& w :
             wordsBetween(text, layout.lineAt(first).textStart(), last.textStart() + last.textLength())) {
            if (m_checker->IsCorrect(text.mid(w.start, w.length))) continue;
            QTextEdit::ExtraSelection mark{QTextCursor(document()), misspelled};
            mark.cursor.setPosition(b.position() + int(w.start));
            mark.cursor.setPosition(b.position() + int(w.start + w.length), QTextCursor::KeepAnchor);
            marks.append(mark);
            marked << mark.cursor.anchor() << mark.cursor.position();
        }
    }
    // Unchanged marks are not drawn again. Those drawn follow the edits of the text, and may have grown
    // with what was typed at a word's end.
    QList<int> drawn;
    for (const QTextEdit::ExtraSelection& mark : extraSelections())
        drawn << mark.cursor.anchor() << mark.cursor.position();
    if (marked != drawn) setExtraSelections(marks);
}

void SpellingTextEdit::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    markVisibleWords();
}

void SpellingTextEdit::showEvent(QShowEvent* event) {
    QPlainTextEdit::showEvent(event);
    markVisibleWords();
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
    for (const SpellChecker::Word& w : wordsBetween(text, offset, offset)) {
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
