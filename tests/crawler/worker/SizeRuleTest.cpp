// The size rules judge the file as it is written: a length no head gives (a chunked body) or one given
// for the encoded body (gzip) is judged as the body arrives and at its end, never read as 0 or as the
// bytes on the wire. A body that passes an upper rule is stopped there, its row skipped with the rule's
// note and nothing of it left on disk.
#include "TransportTestSupport.h"

#include "common/Texts.h"
#include "crawler/worker/SizeRule.h"

#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <array>

namespace {

const QString kTooBig = "[" + Multilingua::kTooBig() + "]";
const QString kTooSmall = "[" + Multilingua::kTooSmall() + "]";

CrawlSettings rules(qint64 rule1, qint64 size1, qint64 unit1, qint64 rule2 = -1, qint64 size2 = 0,
                    qint64 unit2 = 0) {
    CrawlSettings s;
    s.Prefs_FileSize1 = 1;
    s.Prefs_FileSize1Rule = rule1;
    s.Prefs_FileSize1Size = size1;
    s.Prefs_FileSize1Unit = unit1;
    s.Prefs_FileSize2 = rule2 >= 0 ? 1 : 0;
    s.Prefs_FileSize2Rule = rule2;
    s.Prefs_FileSize2Size = size2;
    s.Prefs_FileSize2Unit = unit2;
    return s;
}

// data as one gzip member.
QByteArray gzipped(const QByteArray& data) {
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data)
        crc = table[(crc ^ quint8(ch)) & 0xFF] ^ (crc >> 8);
    crc ^= 0xFFFFFFFFu;
    // A zlib stream after its 4-byte length: 2 bytes of head, the deflate data, 4 bytes of check sum.
    const QByteArray zlib = qCompress(data, 9);
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    out += zlib.mid(6, zlib.size() - 10);
    for (const quint32 v : {crc, quint32(data.size())})
        for (int b = 0; b < 4; ++b)
            out += char((v >> (8 * b)) & 0xFF);
    return out;
}

} // namespace

TEST(SizeRules, AKnownLengthABodySoFarAndTheMostItMayBring) {
    const qint64 kb = 1024;
    const struct {
        CrawlSettings settings;
        qint64 bytes;
        QString verdict; // at the end, or for a known length ("" passes)
        QString soFar;   // with bytes arrived and more to come
        qint64 most;     // the most a body may bring
    } cases[] = {
        {rules(0, 2, 1), 2 * kb - 1, "", "", 2 * kb - 1},
        {rules(0, 2, 1), 2 * kb, kTooBig, kTooBig, 2 * kb - 1},
        {rules(1, 2, 1), 2 * kb, "", "", 2 * kb},
        {rules(1, 2, 1), 2 * kb + 1, kTooBig, kTooBig, 2 * kb},
        // A lower bound and "not equal" wait for the end; "equal" is an upper bound too.
        {rules(2, 2, 1), 2 * kb, kTooSmall, "", -1},
        {rules(3, 2, 1), 2 * kb - 1, kTooSmall, "", -1},
        {rules(5, 2, 1), 2 * kb, "[" + Multilingua::kSize() + " =]", "", -1},
        {rules(4, 2, 1), 2 * kb - 1, "[" + Multilingua::kSize() + " <>]", "", 2 * kb},
        {rules(4, 2, 1), 2 * kb + 1, "[" + Multilingua::kSize() + " <>]", "[" + Multilingua::kSize() + " <>]",
         2 * kb},
        // Both rules: a window. Past the upper one the note is the upper one's, whichever comes first.
        {rules(3, 1, 2, 0, 2, 2), 2 * 1048576, kTooBig, kTooBig, 2 * 1048576 - 1},
        {rules(3, 1, 2, 0, 2, 2), 1048576 - 1, kTooSmall, "", 2 * 1048576 - 1},
        {rules(3, 1, 2, 0, 2, 2), 1048576, "", "", 2 * 1048576 - 1},
        // In megabytes; the size of a hand-edited file does not overflow into a small limit.
        {rules(0, 2, 2), 2 * 1048576 - 1, "", "", 2 * 1048576 - 1},
        {rules(1, std::numeric_limits<qint64>::max() / 2, 2), 1LL << 40, "", "",
         std::numeric_limits<qint64>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("rule %1 size %2 unit %3, %4 bytes")
                         .arg(c.settings.Prefs_FileSize1Rule)
                         .arg(c.settings.Prefs_FileSize1Size)
                         .arg(c.settings.Prefs_FileSize1Unit)
                         .arg(c.bytes)
                         .toStdString());
        const SizeRules r(c.settings);
        ASSERT_TRUE(r.on());
        EXPECT_EQ(r.verdict(c.bytes).pass, c.verdict.isEmpty());
        EXPECT_EQ(r.verdict(c.bytes).note, c.verdict);
        EXPECT_EQ(r.verdictSoFar(c.bytes).pass, c.soFar.isEmpty());
        EXPECT_EQ(r.verdictSoFar(c.bytes).note, c.soFar);
        EXPECT_EQ(r.most(), c.most);
    }
    // No rule on: everything passes, without bound.
    const SizeRules none{CrawlSettings()};
    EXPECT_FALSE(none.on());
    EXPECT_TRUE(none.verdict(0).pass);
    EXPECT_TRUE(none.verdictSoFar(1LL << 40).pass);
    EXPECT_EQ(none.most(), -1);
    // A comparison outside the six passes nothing and notes nothing, even before a byte.
    const SizeRules odd(rules(9, 1, 0));
    EXPECT_FALSE(odd.verdictSoFar(0).pass);
    EXPECT_EQ(odd.verdictSoFar(0).note, "");
}

namespace {

class SizeRuleCrawl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        // Without a length: sent in chunks as they are made. The small one is taken whole at once.
        ScriptedHttpServer::Script chunked;
        chunked.headers = {{"Content-Type", "application/octet-stream"}};
        chunked.chunked = true;
        chunked.generatedBytes = kBig;
        server.route("/chunked-big.bin", chunked);
        chunked.generatedBytes = kSmall;
        server.route("/chunked-small.bin", chunked);
        chunked.generatedBytes = ScriptedHttpServer::Script::kEndless;
        server.route("/chunked-endless.bin", chunked);
        // Encoded: the length on the wire is a few kilobytes.
        ScriptedHttpServer::Script gzip;
        gzip.headers = {{"Content-Type", "application/octet-stream"}, {"Content-Encoding", "gzip"}};
        gzip.body = gzipped(QByteArray(kBig, 'z'));
        server.route("/gzip-big.bin", gzip);
        gzip.body = gzipped(QByteArray(kSmall, 'z'));
        server.route("/gzip-small.bin", gzip);
    }

    // One crawl of the site: its download folder, its queue and its one worker.
    struct Run {
        QTemporaryDir downloads;
        TestQueueHost host;
        std::unique_ptr<HTTP_Socket> w;
        qint64 rowOf(const QString& path) const {
            for (qint64 r = 0; r < host.rows.size(); ++r)
                if (host.cell(r, 1).endsWith(path)) return r;
            return -1;
        }
        // Every file below the download folder, hidden ones (temporary files) included: name and size.
        QMap<QString, qint64> files() const {
            QMap<QString, qint64> found;
            QDirIterator it(downloads.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QFileInfo f(it.next());
                found.insert(f.fileName(), f.size());
            }
            return found;
        }
    };

    // Crawls the site with one worker, the header pass on (as the settings switch it on with a size
    // rule), until the crawl is over.
    bool crawl(Run& run, const CrawlSettings& sizes, const QList<QByteArray>& names) {
        QByteArray links;
        for (const QByteArray& name : names)
            links += "<a href=\"" + name + "\">" + name + "</a> ";
        server.page("/index.html", "<html><body>" + links + "</body></html>");
        const QString start = server.url(QStringLiteral("/index.html"));
        run.w = makeWorker(run.host, start, 0, run.downloads.path());
        editSettings(*run.w, [&](CrawlSettings& s) {
            s.Prefs_Relink = 0;
            s.Prefs_FileHandling = 0;
            s.Prefs_HeadBeforeGet = 1;
            s.Prefs_FileSize1 = sizes.Prefs_FileSize1;
            s.Prefs_FileSize1Rule = sizes.Prefs_FileSize1Rule;
            s.Prefs_FileSize1Size = sizes.Prefs_FileSize1Size;
            s.Prefs_FileSize1Unit = sizes.Prefs_FileSize1Unit;
        });
        run.w->Init();
        run.host.workers.append(run.w.get());
        run.host.addStartRow(start, run.w->CurrentReferer);
        run.w->HTTP_SetSecurity();
        run.w->isLocked = true;
        run.w->Connect();
        return waitFor([&] { return run.host.crawlOver; }, 30000);
    }

    static constexpr qint64 kBig = 3 * 1048576;
    static constexpr qint64 kSmall = 200 * 1024;
    ScriptedHttpServer server;
};

} // namespace

TEST_F(SizeRuleCrawl, ChunkedAndEncodedFilesAreJudgedByTheBytesWritten) {
    const struct {
        const char* name;
        CrawlSettings sizes;
        QString big;   // the note of each 3 MB file (and the endless one); "" saved
        QString small; // the note of each 200 KB file
    } cases[] = {
        {"smaller than 1 MB", rules(0, 1, 2), kTooBig, ""},
        {"smaller than 100 KB", rules(0, 100, 1), kTooBig, kTooBig},
        {"greater than 1 MB", rules(2, 1, 2), "", kTooSmall},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Run run;
        ASSERT_TRUE(run.downloads.isValid());
        // A file without end is stopped by an upper rule: that crawl ends only if it is.
        QList<QByteArray> names{"chunked-big.bin", "gzip-big.bin", "chunked-small.bin", "gzip-small.bin"};
        if (c.big == kTooBig) names << "chunked-endless.bin";
        ASSERT_TRUE(crawl(run, c.sizes, names));
        QMap<QString, qint64> expected{{"index.html", -1}};
        for (const QByteArray& bytes : names) {
            const QString name = QString::fromLatin1(bytes);
            SCOPED_TRACE(name.toStdString());
            const bool big = !name.contains("small");
            const QString note = big ? c.big : c.small;
            const qint64 row = run.rowOf("/" + name);
            ASSERT_GE(row, 0);
            EXPECT_EQ(run.host.cell(row, 15), Multilingua::kDone());
            if (note.isEmpty()) {
                expected.insert(name, big ? kBig : kSmall);
            } else {
                EXPECT_EQ(run.host.cell(row, 3), note);
                EXPECT_EQ(run.host.cell(row, 4), Multilingua::kSkipped());
            }
        }
        // A file given up is removed on the disk pool, a moment after its row ends.
        const auto found = [&] {
            QMap<QString, qint64> files = run.files();
            if (files.contains("index.html")) files["index.html"] = -1;
            return files;
        };
        waitFor([&] { return found() == expected; }, 5000);
        EXPECT_EQ(found(), expected) << "saved at their decoded sizes; nothing else on disk";
        EXPECT_EQ(run.host.errorCount, 0);
    }
}
