// What a drop on the address list turns into: the split of dropped text, the lines kept, and which
// dropped files are read.
#include "ui/lists/ListDrops.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns the path so that a call can be used where a name is needed. The open is checked with
// EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that returns a value. The file is
// closed on return, so its bytes are complete when the caller gets the path.
QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// The caller owns the returned object. The order of the paths is kept, and the files are not
// touched here, so paths that do not exist can be dropped too.
QMimeData* filesDrop(const QStringList& paths, const QString& alsoText = {}) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    if (!alsoText.isEmpty()) data->setText(alsoText);
    return data;
}

} // namespace

TEST(ListDrops, TextSplitsAtEveryLineEndAndKeepsEmptyAndUntrimmedLines) {
    // CR LF counts as one line end, a lone CR or LF as one each, so "a\n\rb" has two ends and an
    // empty line between them. Text with n line ends gives n + 1 lines: a final end adds an empty
    // line, and empty text is one empty line rather than none.
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\nb\n", {"a", "b", ""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b", ""}},
        {"a\n\rb", {"a", "", "b"}},
        {" a ", {" a "}},
        {"", {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ListDrops::lines(c.text), c.lines) << c.text.toStdString();
}

TEST(ListDrops, LinesWithControlCharactersAreLeftOut) {
    // The text has seven lines, and the five in the middle each hold a control character: NUL,
    // tab, escape, 0x7F and 0x85. Such a line is dropped whole, not stripped. 0x85 is not taken as
    // a line end, or "c1" would have been kept; the accented letter is no control character and
    // stays.
    const QString text = QStringLiteral("http://a.example/\n") + QChar(0) + QStringLiteral("bin\nx\ty\n") +
                         QChar(0x1B) + QStringLiteral("[31m\nz") + QChar(0x7F) + QStringLiteral("\nc1") +
                         QChar(0x85) + QStringLiteral("\nhttp://b.example/caf\u00e9");
    EXPECT_EQ(ListDrops::lines(text), (QStringList{"http://a.example/", "http://b.example/caf\u00e9"}));
}

TEST(ListDrops, CleanTurnsTabsAndLineBreaksIntoBlanks) {
    // Each character is replaced by one blank, and the blank at the end is not trimmed.
    EXPECT_EQ(ListDrops::clean(QStringLiteral("a\tb\rc\nd ")), QStringLiteral("a b c d "));
}

class ListDropFiles : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running. Each test has its own directory,
    // which is removed with its files afterwards.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(ListDropFiles, AFileGivesItsLinesDecodedAsUtf8WithBadBytesReplaced) {
    // Three line ends make four lines, the last one empty. That empty line therefore comes from
    // the end of this file and is no separator before the next file.
    const QString crlf = writeFile(path("crlf.txt"), "http://a.example/\r\n\r\nhttp://b.example/\r\n");
    // The leading byte order mark must not show up in the address. C3 A9 decodes to one letter,
    // and the lone FF, which is not valid UTF-8, becomes U+FFFD without the file being refused.
    const QString bom = writeFile(path("bom.txt"), "\xEF\xBB\xBFhttp://c.example/caf\xC3\xA9 \xFF.");
    std::unique_ptr<QMimeData> drop(filesDrop({crlf, bom}));
    const ListDrops::Result r = ListDrops::read(drop.get());
    EXPECT_EQ(r.lines, (QStringList{"http://a.example/", "", "http://b.example/", "",
                                    QStringLiteral("http://c.example/caf\u00e9 \uFFFD.")}));
    EXPECT_TRUE(r.refused.isEmpty());
}

TEST_F(ListDropFiles, FilesThatAreNoPlainSmallReadableFilesAreSkippedAndTheOthersLoad) {
    const QString first = writeFile(path("first.txt"), "http://first.example/");
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    // Opening a pipe for reading normally waits for a writer, and there is none here. The reader
    // has to recognise it beforehand, or the test would hang instead of failing.
    const QString fifo = path("pipe");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString big = writeFile(path("big.txt"), QByteArray(2 * 1024 * 1024, 'a'));
    // Exactly kMaxFileBytes is still accepted: the limit itself is inside the allowed range.
    const QString atLimit = writeFile(path("limit.txt"), QByteArray(ListDrops::kMaxFileBytes, 'b'));
    // A file that cannot be read: gone by the time it is dropped, and, where permissions hold, one
    // nobody may read.
    const QString gone = path("gone.txt");
    QStringList unreadable{gone};
    // Root may read a file whatever its permission bits say, so the locked file would load and
    // upset the expected lists.
    if (::geteuid() != 0) {
        unreadable << writeFile(path("locked.txt"), "http://locked.example/");
        ASSERT_EQ(::chmod(unreadable.last().toLocal8Bit().constData(), 0), 0);
    }
    const QString last = writeFile(path("last.txt"), "http://last.example/\n");
    // last.txt itself is not dropped, so its lines can only arrive through the link.
    ASSERT_TRUE(QFile::link(last, path("link.txt")));

    QStringList dropped{first, path("folder"), fifo, big};
    dropped << unreadable << atLimit << path("link.txt");
    std::unique_ptr<QMimeData> drop(filesDrop(dropped, QStringLiteral("http://text.example/")));
    const ListDrops::Result r = ListDrops::read(drop.get());

    // The text beside the files is not read; the link is followed to its file.
    ASSERT_EQ(r.lines.size(), 4);
    // The four lines come from three files: one from first.txt, one from limit.txt and two from
    // last.txt, whose final line end adds an empty line.
    EXPECT_EQ(r.lines.at(0), "http://first.example/");
    EXPECT_EQ(r.lines.at(1), QString(ListDrops::kMaxFileBytes, u'b'));
    EXPECT_EQ(r.lines.at(2), "http://last.example/");
    EXPECT_EQ(r.lines.at(3), "");
    QStringList refused;
    for (const auto& f : r.refused)
        refused << QFileInfo(f.path).fileName();
    // Refused files are reported in the order they were dropped, with the unreadable ones after
    // the big file. Only names are compared, as the directory differs in each run.
    QStringList expected{"folder", "pipe", "big.txt"};
    for (const QString& u : unreadable)
        expected << QFileInfo(u).fileName();
    EXPECT_EQ(refused, expected);
}

TEST_F(ListDropFiles, ADropWithoutLocalFilesIsReadAsText) {
    QMimeData text;
    text.setText(QStringLiteral("http://a.example/\r\nhttp://b.example/"));
    EXPECT_EQ(ListDrops::read(&text).lines, (QStringList{"http://a.example/", "http://b.example/"}));
    // A link dragged from a browser.
    QMimeData link;
    // The address is no local file, so there is nothing to read and the address itself becomes the
    // line.
    link.setUrls({QUrl(QStringLiteral("http://c.example/page"))});
    EXPECT_EQ(ListDrops::read(&link).lines, QStringList{"http://c.example/page"});
}
