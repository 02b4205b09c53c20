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

#include <algorithm>
#include <utility>

namespace {

// A line no longer than this is laid out again whenever it is needed; a longer one keeps its layout, since
// laying it out again takes longer than a blink of the cursor (which needs it).
constexpr int kLongLine = 2000;
// How far before and after a stretch of text the runs between blanks at its edges are followed to judge
// them whole; a run longer than that is no word.
constexpr qsizetype kLongestRun = 100;

// A line longer than this is drawn with the font's plain glyphs, without its shaping rules (kerning,
// ligatures): laying it out again, as every key typed into it does, then takes half the time. Nobody reads
// such a line for its kerning. The rules come back once no line is longer than half of it.
constexpr int kUnshapedLine = 100000;

// The words of a block between two of its positions, the runs between blanks at both ends taken whole; a
// run that goes on past kLongestRun at either end is left out. Only that stretch of the block is read, so
// that finding them takes the same time however long the line.
class BlockWords {
public:
    BlockWords(const QTextBlock& block, qsizetype from, qsizetype to);
    // Where they start in the block.
    const QList<SpellChecker::Word>& words() const { return m_words; }
    QString text(const SpellChecker::Word& w) const { return m_read.mid(w.start - m_readStart, w.length); }

private:
    QString m_read;
    qsizetype m_readStart = 0;
    QList<SpellChecker::Word> m_words;
};

BlockWords::BlockWords(const QTextBlock& block, qsizetype from, qsizetype to) {
    // One character past the furthest a run is followed tells whether it goes on.
    m_readStart = std::max<qsizetype>(0, from - kLongestRun - 1);
    const qsizetype readEnd = std::min<qsizetype>(block.length() - 1, to + kLongestRun + 1);
    QTextCursor reader(block);
    reader.setPosition(block.position() + int(m_readStart));
    reader.setPosition(block.position() + int(readEnd), QTextCursor::KeepAnchor);
    m_read = reader.selectedText();
    const QStringView text = m_read;
    from -= m_readStart;
    to -= m_readStart;

    qsizetype start = from;
    while (start > 0 && from - start < kLongestRun && !text[start - 1].isSpace())
        --start;
    qsizetype end = to;
    while (end < text.size() && end - to < kLongestRun && !text[end].isSpace())
        ++end;
    const bool cutBefore = start > 0 && !text[start - 1].isSpace();
    const bool cutAfter = end < text.size() && !text[end].isSpace();
    const QStringView runs = text.sliced(start, end - start);
    qsizetype firstBlank = 0;
    while (firstBlank < runs.size() && !runs[firstBlank].isSpace())
        ++firstBlank;
    qsizetype lastBlank = runs.size();
    while (lastBlank > 0 && !runs[lastBlank - 1].isSpace())
        --lastBlank;
    for (SpellChecker::Word w : SpellChecker::WordsOf(runs)) {
        if (cutBefore && w.start < firstBlank) continue;
        if (cutAfter && w.start + w.length > lastBlank) continue;
        w.start += m_readStart + start;
        m_words.append(w);
    }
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
    // The document tells of a change before its lines are laid out again: a line grown long is then laid
    // out once, without shaping. The words are marked on the lines as they stood before the change, which
    // differ from the new ones by no more than the change moved; scrolling marks them again.
    connect(document(), &QTextDocument::contentsChange, this, [this](int from, int, int added) {
        followLongLines(from, added);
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

void SpellingTextEdit::followLongLines(int from, int added) {
    bool changedPastUnshaped = false;
    const QTextBlock last = document()->findBlock(from + added);
    for (QTextBlock b = document()->findBlock(from); b.isValid(); b = b.next()) {
        if (b.length() > kLongLine) b.layout()->setCacheEnabled(true);
        if (b.length() > kUnshapedLine) changedPastUnshaped = true;
        if (b == last) break;
    }
    const bool unshaped = font().styleStrategy() & QFont::PreferNoShaping;
    if (unshaped == changedPastUnshaped) return;
    if (unshaped)
        for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next())
            if (b.length() > kUnshapedLine / 2) return;
    QFont f = font();
    f.setStyleStrategy(QFont::StyleStrategy(unshaped ? f.styleStrategy() & ~QFont::PreferNoShaping
                                                     : f.styleStrategy() | QFont::PreferNoShaping));
    setFont(f);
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
        const QTextLine last = layout.lineAt(end - 1);
        const BlockWords inView(b, layout.lineAt(first).textStart(), last.textStart() + last.textLength());
        for (const SpellChecker::Word& w : inView.words()) {
            if (m_checker->IsCorrect(inView.text(w))) continue;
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
    const qsizetype offset = at.positionInBlock();
    const BlockWords near(block, offset, offset);
    for (const SpellChecker::Word& w : near.words()) {
        // A click on a word's last half puts the cursor just after it.
        if (offset < w.start || offset > w.start + w.length) continue;
        const QString word = near.text(w);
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
