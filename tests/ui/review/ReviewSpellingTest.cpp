// Spelling in the review box: which dictionary fits the user's language, which parts of a line are words,
// the marks on misspelled words (on the lines in view, a megabyte on one line included), the suggestions
// of the context menu, and a box without a dictionary.
#include "ReviewFixture.h"

#include "ui/review/ReviewForm.h"
#include "ui/review/SpellChecker.h"
#include "ui/review/SpellingTextEdit.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QThreadPool>

#include <memory>

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// A small dictionary of a few words, enough for marks and suggestions.
void writeDictionary(const QString& folder, const QString& name) {
    writeFile(folder + u'/' + name + QStringLiteral(".aff"), "SET UTF-8\nTRY esianrtolcdugmfphbyvkw\n");
    writeFile(folder + u'/' + name + QStringLiteral(".dic"),
              "7\nhello\nworld\nsaves\nwhole\nsites\ncafé\ndon't\n");
}

// The words of the box that carry the spelling underline.
QStringList markedWords(const QPlainTextEdit& box) {
    QStringList out;
    for (const QTextEdit::ExtraSelection& s : box.extraSelections())
        if (s.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline) out << s.cursor.selectedText();
    return out;
}

// Where the text cursor at position is drawn, in the box's viewport.
QPoint pointOf(QPlainTextEdit& box, int position) {
    QTextCursor c(box.document());
    c.setPosition(position);
    return box.cursorRect(c).center();
}

QStringList menuTexts(const QMenu& menu) {
    QStringList out;
    for (const QAction* a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

class ReviewSpellingTest : public ReviewTest {
protected:
    void SetUp() override {
        ReviewTest::SetUp();
        ASSERT_TRUE(words.isValid());
        writeDictionary(words.path(), QStringLiteral("en_US"));
        SpellingTextEdit::setDictionaryFolder(words.path());
    }
    void TearDown() override {
        // A load still running is dropped when it ends.
        SpellingTextEdit::setDictionaryFolder(SpellChecker::SystemFolder());
        ReviewTest::TearDown();
    }

    // The review window's box with its dictionary loaded, shown (only what is in view is checked).
    SpellingTextEdit* checkedBox(const QString& text) {
        qvReview::Review_Text = text;
        window()->show();
        auto* box = qobject_cast<SpellingTextEdit*>(window()->ED_Review());
        EXPECT_NE(box, nullptr);
        if (!box) return nullptr;
        QSignalSpy started(box, &SpellingTextEdit::spellingStarted);
        box->startSpelling();
        EXPECT_TRUE(started.count() > 0 || started.wait(10000)) << "the dictionary arrives";
        return box;
    }

    QTemporaryDir words;
};

TEST(SpellCheckerTest, TheDictionaryFollowsTheLanguageAndFallsBackToEnglish) {
    QTemporaryDir all;
    for (const char* name : {"en_US", "en_GB", "de_DE", "pt", "fr_CA"})
        writeDictionary(all.path(), QLatin1String(name));
    writeFile(all.path() + QStringLiteral("/de_AT.dic"), "1\nhallo\n"); // no .aff: not a dictionary
    QTemporaryDir british;
    writeDictionary(british.path(), QStringLiteral("en_GB"));
    QTemporaryDir none;

    const struct {
        QString locale;
        QString folder;
        QString expected; // the dictionary's name, empty for none
    } cases[] = {
        {QStringLiteral("de_DE"), all.path(), QStringLiteral("de_DE")},
        {QStringLiteral("de_DE.UTF-8"), all.path(), QStringLiteral("de_DE")},
        {QStringLiteral("de-DE"), all.path(), QStringLiteral("de_DE")},
        {QStringLiteral("de_AT"), all.path(), QStringLiteral("de_DE")}, // the region's file lacks its .aff
        {QStringLiteral("de_CH"), all.path(), QStringLiteral("de_DE")},
        {QStringLiteral("pt_BR"), all.path(), QStringLiteral("pt")},
        {QStringLiteral("fr_FR"), all.path(), QStringLiteral("fr_CA")},
        {QStringLiteral("en_GB"), all.path(), QStringLiteral("en_GB")},
        {QStringLiteral("en_AU"), all.path(), QStringLiteral("en_GB")}, // the first of the language
        {QStringLiteral("ja_JP"), all.path(), QStringLiteral("en_US")},
        {QStringLiteral("C"), all.path(), QStringLiteral("en_US")},
        {QString(), all.path(), QStringLiteral("en_US")},
        {QStringLiteral("../de_DE"), all.path(), QStringLiteral("en_US")},
        {QStringLiteral("ja_JP"), british.path(), QStringLiteral("en_GB")},
        {QStringLiteral("de_DE"), none.path(), QString()},
        {QStringLiteral("de_DE"), none.path() + QStringLiteral("/missing"), QString()},
    };
    for (const auto& c : cases) {
        const QString found = SpellChecker::DictionaryFor(c.locale, c.folder);
        EXPECT_EQ(found, c.expected.isEmpty() ? QString() : c.folder + u'/' + c.expected)
            << c.locale.toStdString() << " in " << c.folder.toStdString();
    }
}

TEST(SpellCheckerTest, OnlyLettersMakeWordsToCheck) {
    const struct {
        QString text;
        QStringList words;
    } cases[] = {
        {QStringLiteral("Hello, world!"), {QStringLiteral("Hello"), QStringLiteral("world")}},
        {QStringLiteral("don't stop"), {QStringLiteral("don't"), QStringLiteral("stop")}},
        {QStringLiteral("it’s fine"), {QStringLiteral("it’s"), QStringLiteral("fine")}},
        {QStringLiteral("'quoted'"), {QStringLiteral("quoted")}},
        {QStringLiteral("naïve café"), {QStringLiteral("naïve"), QStringLiteral("café")}},
        {QStringLiteral("well-known"), {QStringLiteral("well"), QStringLiteral("known")}},
        {QStringLiteral("(sites). Next: me@x"), {QStringLiteral("sites"), QStringLiteral("Next")}},
        {QStringLiteral("abc123 42 x2 snake_case www.example.org me@example.org a/b C:\\Temp"), {}},
        {QStringLiteral("  \t "), {}},
        {QString(), {}},
    };
    for (const auto& c : cases) {
        QStringList found;
        for (const SpellChecker::Word& w : SpellChecker::WordsOf(c.text))
            found << c.text.mid(w.start, w.length);
        EXPECT_EQ(found, c.words) << c.text.toStdString();
    }
}

TEST(SpellCheckerTest, TheSystemsEnglishDictionaryKnowsWordsAndSuggests) {
    const QString path = SpellChecker::DictionaryFor(QStringLiteral("C"), SpellChecker::SystemFolder());
    ASSERT_FALSE(path.isEmpty()) << "an English dictionary is installed with the build's packages";
    const std::unique_ptr<SpellChecker> checker = SpellChecker::Load(path);
    ASSERT_NE(checker, nullptr);
    EXPECT_TRUE(checker->IsCorrect(QStringLiteral("misspelled")));
    EXPECT_TRUE(checker->IsCorrect(QStringLiteral("Downloads")));
    EXPECT_TRUE(checker->IsCorrect(QStringLiteral("don’t"))) << "a typographic apostrophe";
    EXPECT_FALSE(checker->IsCorrect(QStringLiteral("mispeled")));
    EXPECT_TRUE(checker->Suggestions(QStringLiteral("mispeled")).contains(QStringLiteral("misspelled")));
    for (const QString& foreign : {QStringLiteral("日本語"), QStringLiteral("Привет")})
        EXPECT_TRUE(checker->IsCorrect(foreign)) << "another script than the dictionary's is left alone";
}

TEST(SpellCheckerTest, NothingLoadsWithoutTheLibraryOrTheFiles) {
    QTemporaryDir dir;
    writeDictionary(dir.path(), QStringLiteral("en_US"));
    const QString path = dir.path() + QStringLiteral("/en_US");
    EXPECT_NE(SpellChecker::Load(path), nullptr);
    EXPECT_EQ(SpellChecker::Load(dir.path() + QStringLiteral("/de_DE")), nullptr);
    EXPECT_EQ(SpellChecker::Load(QString()), nullptr);
    qputenv("HARVELON_TEST_NO_HUNSPELL", "1");
    EXPECT_EQ(SpellChecker::Load(path), nullptr) << "without the library";
    qunsetenv("HARVELON_TEST_NO_HUNSPELL");
    EXPECT_NE(SpellChecker::Load(path), nullptr);
    QFile::remove(path + QStringLiteral(".aff"));
    EXPECT_EQ(SpellChecker::Load(path), nullptr) << "a dictionary without its affix file";
}

TEST_F(ReviewSpellingTest, TheBoxMarksMisspelledWordsOnceItTakesTheKeyboard) {
    qvReview::Review_Text = QStringLiteral("helo world");
    Dlg_Review* w = window();
    auto* box = qobject_cast<SpellingTextEdit*>(w->ED_Review());
    ASSERT_NE(box, nullptr);
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    EXPECT_FALSE(box->isSpellChecking()) << "no dictionary before the box is used";
    EXPECT_TRUE(markedWords(*box).isEmpty());

    QSignalSpy started(box, &SpellingTextEdit::spellingStarted);
    box->setFocus();
    ASSERT_TRUE(started.count() > 0 || started.wait(10000));
    EXPECT_EQ(markedWords(*box), QStringList{QStringLiteral("helo")}) << "the restored text is checked";

    // Typed text is checked as it comes; words with digits and addresses are left alone.
    QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(box, QStringLiteral(" saves wholle sites"));
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, QStringLiteral("wolrd "));
    box->insertPlainText(QStringLiteral("café h2o www.example.org"));
    EXPECT_EQ(markedWords(*box),
              (QStringList{QStringLiteral("helo"), QStringLiteral("wholle"), QStringLiteral("wolrd")}));
    // The marks are drawn, not written: the text, and what is sent, stays plain.
    EXPECT_EQ(box->toPlainText(),
              QStringLiteral("helo world saves wholle sites\nwolrd café h2o www.example.org"));
    EXPECT_EQ(box->document()->blockCount(), 2);
    EXPECT_EQ(w->CharCountMarkup(), ReviewForm::CharCountMarkup(box->toPlainText().size()));
}

TEST_F(ReviewSpellingTest, ChoosingASuggestionReplacesTheWord) {
    SpellingTextEdit* box = checkedBox(QStringLiteral("Saves wholle sites."));
    ASSERT_TRUE(box);
    ASSERT_EQ(markedWords(*box), QStringList{QStringLiteral("wholle")});

    // On the misspelled word: the suggestions first, then the usual edit items.
    std::unique_ptr<QMenu> menu(box->createSpellingMenu(pointOf(*box, 8)));
    const QStringList texts = menuTexts(*menu);
    ASSERT_GE(texts.size(), 3);
    EXPECT_EQ(texts.first(), QStringLiteral("whole"));
    const qsizetype separator = texts.indexOf(QStringLiteral("-"));
    ASSERT_GT(separator, 0);
    std::unique_ptr<QMenu> plain(box->createStandardContextMenu());
    EXPECT_EQ(texts.mid(separator + 1), menuTexts(*plain)) << "the edit items follow";

    menu->actions().first()->trigger();
    EXPECT_EQ(box->toPlainText(), QStringLiteral("Saves whole sites."));
    EXPECT_TRUE(markedWords(*box).isEmpty());
    EXPECT_EQ(box->textCursor().position(), 11) << "the cursor after the new word";
    box->undo();
    EXPECT_EQ(box->toPlainText(), QStringLiteral("Saves wholle sites.")) << "one step to undo";
}

TEST_F(ReviewSpellingTest, OnlyAMisspelledWordUnderThePointerGetsSuggestions) {
    SpellingTextEdit* box = checkedBox(QStringLiteral("hello wolrd, zzzzzzzz"));
    ASSERT_TRUE(box);
    std::unique_ptr<QMenu> plain(box->createStandardContextMenu());
    const struct {
        int position;
        QString first; // the menu's first item
    } cases[] = {
        {1, menuTexts(*plain).first()},  // a right word
        {5, menuTexts(*plain).first()},  // just after it
        {6, QStringLiteral("world")},    // at the start of a misspelled word
        {8, QStringLiteral("world")},    // inside it
        {11, QStringLiteral("world")},   // just after its last letter
        {12, menuTexts(*plain).first()}, // the blank after its comma
        {16, menuTexts(*plain).first()}, // no suggestion for it: the usual menu
    };
    for (const auto& c : cases) {
        std::unique_ptr<QMenu> menu(box->createSpellingMenu(pointOf(*box, c.position)));
        EXPECT_EQ(menuTexts(*menu).first(), c.first) << c.position;
    }

    // A suggestion made before the text changed replaces nothing else.
    std::unique_ptr<QMenu> menu(box->createSpellingMenu(pointOf(*box, 7)));
    box->setPlainText(QStringLiteral("hello there"));
    menu->actions().first()->trigger();
    EXPECT_EQ(box->toPlainText(), QStringLiteral("hello there"));
}

TEST_F(ReviewSpellingTest, OnAMegabyteLineOnlyTheLinesInViewAreChecked) {
    // A megabyte on one line, with a misspelled word at its start, in its middle and at its end.
    const QString filler = QStringLiteral("hello world saves whole sites ");
    QString text = QStringLiteral("helo ");
    while (text.size() < 500000)
        text += filler;
    text += QStringLiteral("wolrd ");
    while (text.size() < 1000000)
        text += filler;
    text += QStringLiteral("wholle");
    SpellingTextEdit* box = checkedBox(text);
    ASSERT_TRUE(box);
    ASSERT_EQ(box->document()->blockCount(), 1);
    EXPECT_EQ(markedWords(*box), QStringList{QStringLiteral("helo")}) << "the words out of view wait";
    // The line keeps its layout: the cursor's blink does not lay out the megabyte again.
    EXPECT_TRUE(box->document()->firstBlock().layout()->cacheEnabled());

    // The words that come into view are checked, by the text cursor or by the scroll bar.
    QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(markedWords(*box), QStringList{QStringLiteral("wholle")});
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum() / 2);
    EXPECT_EQ(markedWords(*box), QStringList{QStringLiteral("wolrd")});
    box->verticalScrollBar()->setValue(0);
    EXPECT_EQ(markedWords(*box), QStringList{QStringLiteral("helo")});

    // Such a line is laid out without the font's shaping rules, in half the time each key takes otherwise;
    // what is typed into it stays exactly as typed, and the rules come back once the line is gone.
    EXPECT_TRUE(box->font().styleStrategy() & QFont::PreferNoShaping);
    QTest::keyClicks(box, QStringLiteral("s"));
    EXPECT_EQ(box->toPlainText(), text + u's');
    EXPECT_EQ(box->document()->blockCount(), 1);
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("helo"));
    EXPECT_FALSE(box->font().styleStrategy() & QFont::PreferNoShaping);
    EXPECT_EQ(markedWords(*box), QStringList{QStringLiteral("helo")});
}

TEST_F(ReviewSpellingTest, WithoutADictionaryTheBoxWorksAsAPlainBox) {
    QTemporaryDir empty;
    SpellingTextEdit::setDictionaryFolder(empty.path());
    qvReview::Review_Text = QStringLiteral("helo");
    Dlg_Review* w = window();
    auto* box = qobject_cast<SpellingTextEdit*>(w->ED_Review());
    ASSERT_NE(box, nullptr);
    QSignalSpy started(box, &SpellingTextEdit::spellingStarted);
    box->startSpelling();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(started.count(), 0);
    EXPECT_FALSE(box->isSpellChecking());

    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClicks(box, QStringLiteral(" wolrd"));
    EXPECT_EQ(box->toPlainText(), QStringLiteral("helo wolrd"));
    EXPECT_TRUE(markedWords(*box).isEmpty());
    std::unique_ptr<QMenu> menu(box->createSpellingMenu(pointOf(*box, 2)));
    std::unique_ptr<QMenu> plain(box->createStandardContextMenu());
    EXPECT_EQ(menuTexts(*menu), menuTexts(*plain));

    w->PB_Cancel_Pressed();
    EXPECT_EQ(qvReview::Review_Text, QStringLiteral("helo wolrd"));
}

} // namespace
