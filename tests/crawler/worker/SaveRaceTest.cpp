// Saving while something else changes the download folder: a site's folder swapped for a link to a
// folder outside in the middle of a crawl, and a file put at the target at the very moment of the rename
// into place, under each rule for existing files.
#include "TransportTestSupport.h"

#include "common/Texts.h"
#include "crawler/worker/FolderWalk.h"
#include "crawler/worker/PartFile.h"
#include "crawler/worker/SystemCalls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The moment of the rename: while armed, the first rename without replacing whose new name is plantName
// finds a file put there just before (dated plantDate), as another program could put it. With
// refuseNoReplace the file system answers as one that cannot rename so.
std::atomic<bool> plantArmed{false};
std::atomic<bool> refuseNoReplace{false};
std::atomic<int> planted{0};
char plantName[256];
time_t plantDate = 0;

const QByteArray kPlanted = "put there at the rename";

} // namespace

namespace {

// Puts the file at newName (in newDir) when armed and newName's last part is plantName.
void plantIfArmed(int newDir, const char* newName) {
    const char* slash = std::strrchr(newName, '/');
    if (!plantArmed.load() || std::strcmp(slash ? slash + 1 : newName, plantName) != 0 ||
        !plantArmed.exchange(false))
        return;
    const int fd = ::openat(newDir, newName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t n = ::write(fd, kPlanted.constData(), size_t(kPlanted.size()));
    const timespec times[2] = {{0, UTIME_OMIT}, {plantDate, 0}};
    ::futimens(fd, times);
    ::close(fd);
    ++planted;
}

int renamed(int oldDir, const char* oldName, int newDir, const char* newName, unsigned int flags) {
    return int(::syscall(SYS_renameat2, oldDir, oldName, newDir, newName, flags));
}

} // namespace

// Stand in for the C library's own in this test program: every rename goes through here, whichever way
// the saver renames.
extern "C" int renameat2(int oldDir, const char* oldName, int newDir, const char* newName,
                         unsigned int flags) {
    plantIfArmed(newDir, newName);
    if (refuseNoReplace.load() && (flags & RENAME_NOREPLACE)) {
        errno = EINVAL;
        return -1;
    }
    return renamed(oldDir, oldName, newDir, newName, flags);
}

extern "C" int renameat(int oldDir, const char* oldName, int newDir, const char* newName) {
    plantIfArmed(newDir, newName);
    return renamed(oldDir, oldName, newDir, newName, 0);
}

extern "C" int rename(const char* oldName, const char* newName) {
    plantIfArmed(AT_FDCWD, newName);
    return renamed(AT_FDCWD, oldName, AT_FDCWD, newName, 0);
}

namespace {

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList everythingIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

const QByteArray kServerDateText = "Fri, 01 May 2020 10:00:00 GMT";

// What the file system refuses in a test: a rename that replaces nothing, a second name for a file, a
// lock, a look at a name in a folder (as one that may not be searched).
struct Refusing {
    bool noReplace = false;
    bool links = false;
    bool locks = false;
    bool looks = false;

    void apply() const {
        if (noReplace)
            SystemCalls::renameAt2 = [](int a, const char* b, int c, const char* d, unsigned int f) {
                if (f & RENAME_NOREPLACE) {
                    errno = EINVAL;
                    return -1;
                }
                return ::renameat2(a, b, c, d, f);
            };
        if (links)
            SystemCalls::linkAt = [](int, const char*, int, const char*, int) {
                errno = EPERM;
                return -1;
            };
        if (locks)
            SystemCalls::flock = [](int, int) {
                errno = ENOLCK;
                return -1;
            };
        if (looks)
            SystemCalls::statAt = [](int, const char*, struct stat*, int) {
                errno = EACCES;
                return -1;
            };
    }
    std::string name() const {
        const std::pair<bool, const char*> parts[] = {{noReplace, " no rename without replacing"},
                                                      {links, " no links"},
                                                      {locks, " no locks"},
                                                      {looks, " no looks"}};
        std::string text;
        for (const auto& [on, what] : parts)
            if (on) text += what;
        return text.empty() ? " nothing refused" : text;
    }
};

// Stands in the refusing calls while it lives; the system's own again when it goes.
class RefusedCalls {
public:
    explicit RefusedCalls(const Refusing& refusing) { refusing.apply(); }
    ~RefusedCalls() {
        SystemCalls::renameAt2 = &::renameat2;
        SystemCalls::linkAt = &::linkat;
        SystemCalls::flock = &::flock;
        SystemCalls::statAt = &::fstatat;
    }
    RefusedCalls(const RefusedCalls&) = delete;
    RefusedCalls& operator=(const RefusedCalls&) = delete;
};

// A worker on its run fetching the one picture at path of server, under rule.
std::unique_ptr<HTTP_Socket> fetchPicture(TestQueueHost& host, ScriptedHttpServer& server,
                                          const QByteArray& path, const QString& downloads, int rule) {
    host.addRow(server.url(path));
    auto w = makeWorker(host, server.url(path), 1, downloads);
    editSettings(*w, [&](CrawlSettings& prefs) { prefs.Prefs_FileHandling = rule; });
    w->Init();
    w->isLocked = true;
    w->Connect();
    return w;
}

} // namespace

TEST(SaveRace, AFolderSwappedForALinkMidCrawlIsNeverWrittenThrough) {
    constexpr int kPictures = 12;
    for (const int rule : {0, 1, 2, 3}) {
        SCOPED_TRACE(QStringLiteral("rule %1").arg(rule).toStdString());
        ScriptedHttpServer server;
        ASSERT_TRUE(server.start());
        QByteArray page = "<html><body>";
        for (int i = 0; i < kPictures; ++i) {
            page += "<img src=\"p" + QByteArray::number(i) + ".gif\">";
            ScriptedHttpServer::Script picture;
            picture.headers = {{"Content-Type", "image/gif"}, {"Last-Modified", kServerDateText}};
            picture.body = "GIF89a picture " + QByteArray::number(i);
            // Slow enough that the swap comes while the crawl is on its way.
            picture.pieces = 2;
            picture.pieceDelayMs = 20;
            server.route("/s/p" + QByteArray::number(i) + ".gif", picture);
        }
        page += "</body></html>";
        ScriptedHttpServer::Script pageScript;
        pageScript.headers = {{"Content-Type", "text/html"}};
        pageScript.body = page;
        server.route("/s/index.html", pageScript);

        QTemporaryDir downloads;
        QTemporaryDir elsewhere;
        ASSERT_TRUE(downloads.isValid() && elsewhere.isValid());
        const QString folder = downloads.path() + QStringLiteral("/127.0.0.1_%1/s").arg(server.port());
        const QString outside = elsewhere.path() + QStringLiteral("/outside");
        ASSERT_TRUE(QDir().mkpath(outside));

        TestQueueHost host;
        auto w = startUnderRule(host, server.url("/s/index.html"), downloads.path(), rule);
        bool swapped = false;
        ASSERT_TRUE(waitFor(
            [&] {
                // Once the page and two pictures are in, the folder goes and a link to outside takes
                // its place.
                if (!swapped && QDir(folder).entryList(QDir::Files).size() >= 3) {
                    swapped = QDir().rename(folder, folder + QStringLiteral(".moved")) &&
                              QFile::link(outside, folder);
                }
                return !w->isConnected && !w->isSavePending();
            },
            20000));
        ASSERT_TRUE(swapped);
        EXPECT_EQ(everythingIn(outside), QStringList()) << "nothing is written through the link";
        // The files after the swap fail their rows, saying why; none is reported done as saved.
        int linkFailures = 0;
        for (qint64 row = 1; row < host.rows.size(); ++row) {
            EXPECT_EQ(host.cell(row, 15), Multilingua::kDone());
            if (host.cell(row, 3).contains(QStringLiteral("link"))) ++linkFailures;
        }
        EXPECT_EQ(host.rows.size(), kPictures + 1);
        EXPECT_GE(linkFailures, kPictures - 4);
        EXPECT_EQ(host.errorCount, linkFailures);
    }
}

TEST(SaveRace, AFileThatAppearsAtTheRenameIsJudgedNotReplaced) {
    // Under "overwrite if newer" the planted file is newer than the server's; "just skip it" keeps any;
    // "retrieve and rename" moves on to the next free name.
    struct Case {
        int rule;
        const char* keptNote; // empty: the server's file is saved
        const char* savedAs;
    } cases[] = {{1, "[Older]", ""}, {3, "[Exists]", ""}, {2, "", "pic #1.gif"}};
    // Each with a file system that renames without replacing, one that cannot (where the file is linked
    // under its name instead), and one that makes no links either (where the name is reserved first).
    for (const int refuse : {0, 1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("rule %1%2")
                             .arg(c.rule)
                             .arg(refuse == 1   ? ", no atomic rename"
                                  : refuse == 2 ? ", no atomic rename, no links"
                                                : "")
                             .toStdString());
            Refusing refusing;
            refusing.links = refuse == 2;
            const RefusedCalls refused(refusing);
            ScriptedHttpServer server;
            ASSERT_TRUE(server.start());
            ScriptedHttpServer::Script picture;
            picture.headers = {{"Content-Type", "image/gif"}, {"Last-Modified", kServerDateText}};
            picture.body = "GIF89a the server's picture";
            server.route("/s/pic.gif", picture);
            QTemporaryDir downloads;
            ASSERT_TRUE(downloads.isValid());
            const QString folder = downloads.path() + QStringLiteral("/127.0.0.1_%1/s").arg(server.port());

            TestQueueHost host;
            host.addRow(server.url("/s/pic.gif"));
            auto w = makeWorker(host, server.url("/s/pic.gif"), 1, downloads.path());
            editSettings(*w, [&](CrawlSettings& prefs) { prefs.Prefs_FileHandling = c.rule; });
            w->Init();
            w->isLocked = true;
            std::strcpy(plantName, "pic.gif");
            plantDate = QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
            planted = 0;
            refuseNoReplace = refuse > 0;
            plantArmed = true;
            w->Connect();
            const bool ended = waitFor([&] { return !w->isConnected && !w->isSavePending(); }, 10000);
            plantArmed = false;
            refuseNoReplace = false;
            ASSERT_TRUE(ended);
            ASSERT_EQ(planted.load(), 1) << "the file was put there at the rename";
            EXPECT_EQ(contentOf(folder + QStringLiteral("/pic.gif")), kPlanted) << "the planted file is kept";
            EXPECT_EQ(host.cell(0, 15), Multilingua::kDone());
            if (*c.keptNote) {
                EXPECT_EQ(host.cell(0, 3), QString::fromLatin1(c.keptNote)
                                               .replace(QStringLiteral("Older"), Multilingua::kOlder())
                                               .replace(QStringLiteral("Exists"), Multilingua::kExists()));
                EXPECT_EQ(host.cell(0, 4), Multilingua::kSkipped());
                EXPECT_EQ(everythingIn(folder), QStringList{QStringLiteral("pic.gif")});
            } else {
                EXPECT_EQ(contentOf(folder + u'/' + QString::fromLatin1(c.savedAs)),
                          QByteArray("GIF89a the server's picture"));
                EXPECT_EQ(everythingIn(folder).size(), 2);
            }
        }
    }
}

TEST(SaveRace, APartFileIsMadeAndRenamedInTheFolderItsWayOpened) {
    // The folder below the download folder is opened one folder at a time: a link on the way stops it.
    QTemporaryDir root;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(root.isValid() && elsewhere.isValid());
    ASSERT_TRUE(QDir().mkpath(root.path() + QStringLiteral("/a")));
    ASSERT_TRUE(QFile::link(elsewhere.path(), root.path() + QStringLiteral("/a/b")));
    PartFile through(root.path(), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 0666);
    EXPECT_FALSE(through.create());
    EXPECT_EQ(through.wayFailure().kind, FolderWalk::Failure::Kind::Link);
    EXPECT_EQ(everythingIn(elsewhere.path()), QStringList());

    // Made where missing; the folder swapped after the file was made keeps the file where it was made.
    PartFile file(root.path(), {QStringLiteral("a"), QStringLiteral("d")}, 0666);
    ASSERT_TRUE(file.create());
    ASSERT_EQ(file.write("x"), 1);
    ASSERT_TRUE(
        QDir().rename(root.path() + QStringLiteral("/a/d"), root.path() + QStringLiteral("/a/moved")));
    ASSERT_TRUE(QFile::link(elsewhere.path(), root.path() + QStringLiteral("/a/d")));
    ASSERT_TRUE(file.renameTo(QStringLiteral("x.gif"), false));
    EXPECT_EQ(contentOf(root.path() + QStringLiteral("/a/moved/x.gif")), QByteArray("x"));
    EXPECT_EQ(everythingIn(elsewhere.path()), QStringList());
}

TEST(SaveRace, WalksThatMakeTheSameNewFoldersAtOnceAllOpenThem) {
    // Several saves of one new folder at the same moment: each walk finds the folder missing, or made by
    // another meanwhile, or opens it; none fails.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    constexpr int kThreads = 4;
    constexpr int kFolders = 1000;
    std::atomic<int> ready{0};
    std::atomic<int> failed{0};
    QString firstFailure;
    std::mutex failureLock;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            ++ready;
            while (ready.load() < kThreads) {
            }
            for (int i = 0; i < kFolders; ++i) {
                const QStringList below{QStringLiteral("f%1").arg(i), QStringLiteral("sub")};
                FolderWalk::Failure failure;
                // Half from the download folder's path, half from an open handle of it.
                const FolderHandle folder =
                    i % 2 ? FolderWalk::open(root.path(), below, true, &failure)
                          : FolderWalk::walk(FolderWalk::open(root.path(), {}, false, nullptr), root.path(),
                                             below, true, &failure);
                if (folder.isOpen()) continue;
                if (failed++ == 0) {
                    std::lock_guard<std::mutex> hold(failureLock);
                    firstFailure = failure.path + u' ' + QString::fromLocal8Bit(std::strerror(failure.error));
                }
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failed.load(), 0) << firstFailure.toStdString();
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), kFolders);
}

TEST(SaveRace, WhereTheFileSystemRefusesSafeRenamesLinksOrLocksEachRuleSavesAsItSays) {
    // A picture met by nothing, by an older file of the user's or by a newer one, under each rule, on file
    // systems that refuse more and more of what a save asks: each saved or kept as its rule says, the
    // user's file never replaced but by "overwrite", and no temporary file left.
    enum There { None, Older, Newer };
    const QDateTime serverDate(QDate(2020, 5, 1), QTime(10, 0, 0), Qt::UTC);
    const QByteArray served = "GIF89a the server's picture";
    const QByteArray users = "the user's copy";
    for (const Refusing& refusing : {Refusing{true, false, false, false}, Refusing{true, true, false, false},
                                     Refusing{true, true, true, false}}) {
        for (const int rule : {0, 1, 2, 3}) {
            for (const There there : {None, Older, Newer}) {
                SCOPED_TRACE(QStringLiteral("rule %1, %2,")
                                 .arg(rule)
                                 .arg(there == None    ? "no file"
                                      : there == Older ? "older file"
                                                       : "newer file")
                                 .toStdString() +
                             refusing.name());
                ScriptedHttpServer server;
                ASSERT_TRUE(server.start());
                ScriptedHttpServer::Script picture;
                picture.headers = {{"Content-Type", "image/gif"}, {"Last-Modified", kServerDateText}};
                picture.body = served;
                server.route("/s/pic.gif", picture);
                QTemporaryDir downloads;
                ASSERT_TRUE(downloads.isValid());
                const QString folder =
                    downloads.path() + QStringLiteral("/127.0.0.1_%1/s").arg(server.port());
                if (there != None) {
                    ASSERT_TRUE(QDir().mkpath(folder));
                    QFile f(folder + QStringLiteral("/pic.gif"));
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(users) == users.size());
                    f.close();
                    ASSERT_TRUE(
                        f.open(QIODevice::ReadWrite) &&
                        f.setFileTime(there == Older ? serverDate.addDays(-400) : serverDate.addDays(400),
                                      QFileDevice::FileModificationTime));
                }

                const RefusedCalls refused(refusing);
                TestQueueHost host;
                auto w = fetchPicture(host, server, "/s/pic.gif", downloads.path(), rule);
                ASSERT_TRUE(waitFor([&] { return !w->isConnected && !w->isSavePending(); }, 10000));

                const bool kept = there != None && (rule == 3 || (rule == 1 && there == Newer));
                const bool beside = there != None && rule == 2;
                EXPECT_EQ(host.cell(0, 15), Multilingua::kDone());
                EXPECT_EQ(host.cell(0, 13), QString()) << host.cell(0, 3).toStdString();
                EXPECT_EQ(host.errorCount, 0);
                if (kept)
                    EXPECT_EQ(host.cell(0, 4), Multilingua::kSkipped());
                else
                    EXPECT_EQ(host.cell(0, 3), QStringLiteral("image/gif"));
                EXPECT_EQ(contentOf(folder + QStringLiteral("/pic.gif")), kept || beside ? users : served);
                QStringList names{QStringLiteral("pic.gif")};
                if (beside) {
                    names.prepend(QStringLiteral("pic #1.gif"));
                    EXPECT_EQ(contentOf(folder + QStringLiteral("/pic #1.gif")), served);
                }
                EXPECT_EQ(everythingIn(folder), names);
            }
        }
    }
}

TEST(SaveRace, AFileThatCannotBeLockedIsWrittenAndGoesWhenGivenUp) {
    // A file system that keeps no locks: the temporary file is made once, unlocked, and removed when it
    // goes unrenamed.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const RefusedCalls refused(Refusing{false, false, true, false});
    {
        PartFile file(root.path());
        ASSERT_TRUE(file.create()) << file.errorString().toStdString();
        EXPECT_EQ(file.write("x"), 1);
        EXPECT_EQ(everythingIn(root.path()).size(), 1);
    }
    EXPECT_EQ(everythingIn(root.path()), QStringList());
}

TEST(SaveRace, RetrieveAndRenameInAFolderThatCannotBeSearchedFailsTheRow) {
    // No name of the folder can be looked at: the search for a free name ends at once, and the row fails
    // with the system's reason.
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    ScriptedHttpServer::Script picture;
    picture.headers = {{"Content-Type", "image/gif"}};
    picture.body = "GIF89a the server's picture";
    server.route("/s/pic.gif", picture);
    QTemporaryDir downloads;
    ASSERT_TRUE(downloads.isValid());
    const RefusedCalls refused(Refusing{false, false, false, true});
    TestQueueHost host;
    auto w = fetchPicture(host, server, "/s/pic.gif", downloads.path(), 2);
    ASSERT_TRUE(waitFor([&] { return !w->isConnected && !w->isSavePending(); }, 10000));
    EXPECT_EQ(host.cell(0, 15), Multilingua::kDone());
    EXPECT_EQ(host.cell(0, 13), GenericStrings::kError());
    EXPECT_EQ(host.cell(0, 3), QString::fromLocal8Bit(std::strerror(EACCES)));
    EXPECT_EQ(host.errorCount, 1);
    EXPECT_EQ(everythingIn(downloads.path() + QStringLiteral("/127.0.0.1_%1/s").arg(server.port())),
              QStringList());
}
