// The sweep of temporary files that killed runs left: it takes only names of the program's own form, and
// no file a crawl is still writing, even when the sweep runs in another process (another instance of the
// program, on the same download folder).
#include "LinkTestSupport.h"

#include "crawler/worker/PartFileSweep.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

namespace {

constexpr char kSweepFolder[] = "HARVELON_TEST_SWEEP_FOLDER";

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

class PartFileSweepTest : public ContentTest {};

} // namespace

// The other process of the test below, not a test of its own: it sweeps the folder it is given, over and
// over, until a file named "stop" appears there.
TEST(PartFileSweepProcess, SweepsUntilToldToStop) {
    const QString folder = qEnvironmentVariable(kSweepFolder);
    if (folder.isEmpty()) GTEST_SKIP() << "runs only as the sweeping process of PartFileSweepTest";
    const QDeadlineTimer deadline(120000);
    int sweeps = 0;
    while (!QFileInfo::exists(folder + QStringLiteral("/stop")) && !deadline.hasExpired()) {
        PartFileSweep::sweep(folder);
        ++sweeps;
    }
    std::printf("sweeps: %d\n", sweeps);
}

TEST_F(PartFileSweepTest, ASweepInAnotherProcessLosesNoFileBeingSaved) {
    const QString dl = path("dl");
    const QString folder = dl + QStringLiteral("/h.test");
    ASSERT_TRUE(QDir().mkpath(folder));
    QProcess sweeper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kSweepFolder), folder);
    sweeper.setProcessEnvironment(env);
    sweeper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sweeper.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=PartFileSweepProcess.SweepsUntilToldToStop")});
    ASSERT_TRUE(sweeper.waitForStarted());

    // A few names saved over and over keep the folder small, so the other process sweeps it often.
    setMap(*worker, {{"image/gif", ".gif", "gif", "1", "0"}});
    editSettings(*worker, [](CrawlSettings& prefs) { prefs.Prefs_FileHandling = 0; });
    int failed = 0;
    for (int i = 0; i < 2000; ++i) {
        const QString url = QStringLiteral("h.test/f%1.gif").arg(i % 4);
        if (!worker->Link_Save(url, QByteArray::number(i), QStringLiteral("image/gif"), QString(), true))
            ++failed;
    }
    QFile stop(folder + QStringLiteral("/stop"));
    ASSERT_TRUE(stop.open(QIODevice::WriteOnly));
    stop.close();
    ASSERT_TRUE(sweeper.waitForFinished(30000));
    EXPECT_EQ(sweeper.exitCode(), 0);
    EXPECT_TRUE(sweeper.readAllStandardOutput().contains("sweeps: ")) << "the other process swept";

    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(errorLines().isEmpty()) << errorLines().join(u'\n').toStdString();
    EXPECT_EQ(filesIn(folder), QStringList({"f0.gif", "f1.gif", "f2.gif", "f3.gif", "stop"}));
    EXPECT_EQ(readFile(folder + QStringLiteral("/f3.gif")), QByteArray("1999"));
}

TEST_F(PartFileSweepTest, OnlyNamesOfTheProgramsOwnFormAreTaken) {
    const QString folder = path("left");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
    const QStringList taken = {".harvelon-a1B2c3.part", "sub/.harvelon-ZZZZZZ.part"};
    const QStringList kept = {
        ".harvelon-notes.part",   // a user's own file
        ".harvelon-a1B2c.part",   // one letter short
        ".harvelon-a1B2c3d.part", // one letter more
        ".harvelon-a1-2c3.part",  // not a letter or digit
        ".HARVELON-a1B2c3.part",  // another case
        ".harvelon-a1B2c3.PART",
        "harvelon-a1B2c3.part", // not hidden
        ".harvelon-a1B2c3.part.txt",
    };
    for (const QString& name : taken + kept) {
        QFile f(folder + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(PartFileSweep::sweep(folder), int(taken.size()));
    for (const QString& name : taken)
        EXPECT_FALSE(QFileInfo::exists(folder + u'/' + name)) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFileInfo::exists(folder + u'/' + name)) << name.toStdString();
}
