// The error log and the debug log: line formats, daily files, the debug switch, the system-log path
// and the promise never to throw.
#include "core/MainLogs.h"
#include "support/TestRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QDateTime at(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

class MainLogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        savedFolder = RunSettings()->Folder_ErrorLogs;
        savedSwitch = RunSettings()->Prefs_LogDebugInfo;
        RunSettings()->Folder_ErrorLogs = dir.path();
        RunSettings()->Prefs_LogDebugInfo = 0;
        setNow(at(2025, 1, 3, 9, 5, 2));
        MainLogs::setSystemLogSink([this](int level, const QString& entry) {
            systemLog << entry;
            levels << level;
        });
    }
    void TearDown() override {
        RunSettings()->Folder_ErrorLogs = savedFolder;
        RunSettings()->Prefs_LogDebugInfo = savedSwitch;
        MainLogs::setClock({});
        MainLogs::setSystemLogSink({});
    }
    void setNow(const QDateTime& when) {
        MainLogs::setClock([when] { return when; });
    }
    QStringList linesOf(const QString& name) const {
        QFile f(QDir(dir.path()).filePath(name));
        if (!f.open(QIODevice::ReadOnly)) return {};
        QString text = QString::fromUtf8(f.readAll());
        if (text.endsWith('\n')) text.chop(1);
        return text.split('\n');
    }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir dir;
    QString savedFolder;
    qint64 savedSwitch = 0;
    QStringList systemLog;
    QList<int> levels;
};

TEST(MainLogsFormat, TimeStampsAndNumbers) {
    struct Case {
        QDateTime when;
        qint64 number;
        QString error;
        QString debug;
    };
    const Case cases[] = {
        {at(2025, 1, 3, 9, 5, 2), 3, "1/3 09:05:02 [Main] ShowDialog (method) - Nil Object Exception",
         "1/3 09:05:02 [03] [Main] ShowDialog (method) - Nil Object Exception"},
        {at(2024, 12, 25, 23, 59, 59), 7, "12/25 23:59:59 [Main] ShowDialog (method) - Nil Object Exception",
         "12/25 23:59:59 [07] [Main] ShowDialog (method) - Nil Object Exception"},
        {at(2024, 10, 10, 0, 0, 0), 12, "10/10 00:00:00 [Main] ShowDialog (method) - Nil Object Exception",
         "10/10 00:00:00 [12] [Main] ShowDialog (method) - Nil Object Exception"},
        {at(2024, 2, 29, 10, 10, 10), 123, "2/29 10:10:10 [Main] ShowDialog (method) - Nil Object Exception",
         "2/29 10:10:10 [123] [Main] ShowDialog (method) - Nil Object Exception"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MainLogs::errorLogEntry(c.when, "[Main] ShowDialog (method)", "Nil Object Exception"),
                  c.error);
        EXPECT_EQ(
            MainLogs::debugLogEntry(c.when, c.number, "[Main] ShowDialog (method)", "Nil Object Exception"),
            c.debug);
    }
    EXPECT_EQ(MainLogs::errorLogFileName(QDate(2025, 1, 3)), "Error Log 2025-01-03.log");
    EXPECT_EQ(MainLogs::debugLogFileName(QDate(2025, 12, 25)), "Debug Info 2025-12-25.log");
}

TEST(MainLogsFormat, OutsideTextCannotStartALine) {
    EXPECT_EQ(MainLogs::errorLogEntry(at(2025, 1, 3, 9, 5, 2), "[X] a\r\nb", "k\tind"),
              "1/3 09:05:02 [X] a\\r\\nb - k\\tind");
    EXPECT_EQ(MainLogs::escapeControls(QString("x") + QChar(0x1b) + QChar(0x2028) + "y"), "x\\x1B\\x2028y");
    // The saver's failure keeps its one line end before "<path>"; a forged one inside the path does not.
    EXPECT_EQ(MainLogs::escapeKind("Permission denied\n</dl/a\nb>"), "Permission denied\n</dl/a\\nb>");
    EXPECT_EQ(MainLogs::escapeKind("no\npath"), "no\\npath");
    EXPECT_EQ(MainLogs::systemLogEntry("HTTP_Socket.Link_Parse", "line\nend"),
              "*** DEBUG INFO: HTTP_Socket.Link_Parse - line\\nend");
}

TEST_F(MainLogsTest, ErrorEntriesGoToTheDaysFileAndSwitchAtMidnight) {
    setNow(at(2025, 1, 3, 23, 59, 59));
    RunSettings()->Log_Exception("[Main] Open (event)", "Nil Object Exception");
    RunSettings()->Log_Exception("", "Out of Bounds Exception");
    setNow(at(2025, 1, 4, 0, 0, 1));
    RunSettings()->Log_Exception("[Main] Open (event)", "Stack overflow Exception");

    EXPECT_EQ(files(), QStringList({"Error Log 2025-01-03.log", "Error Log 2025-01-04.log"}));
    EXPECT_EQ(linesOf("Error Log 2025-01-03.log"),
              QStringList({"1/3 23:59:59 [Main] Open (event) - Nil Object Exception",
                           "1/3 23:59:59  - Out of Bounds Exception"}));
    EXPECT_EQ(linesOf("Error Log 2025-01-04.log"),
              QStringList({"1/4 00:00:01 [Main] Open (event) - Stack overflow Exception"}));
    EXPECT_TRUE(systemLog.isEmpty());
    // The entries name local paths: both logs are the user's alone, whatever the umask.
    RunSettings()->Prefs_LogDebugInfo = 1;
    RunSettings()->Log_DebugInfo(3, "HTTP_Socket.HTTP_Get", "IN");
    for (const QString& name : files())
        EXPECT_EQ(QFileInfo(QDir(dir.path()).filePath(name)).permissions() & QFileDevice::Permissions(0x7777),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                      QFileDevice::WriteUser)
            << name.toStdString();
}

TEST_F(MainLogsTest, DebugLogWritesOnlyWhenSwitchedOnExactly) {
    for (qint64 value : {0, 2, -1}) {
        RunSettings()->Prefs_LogDebugInfo = value;
        RunSettings()->Log_DebugInfo(3, "HTTP_Socket.HTTP_Get", "IN");
    }
    EXPECT_TRUE(files().isEmpty());

    RunSettings()->Prefs_LogDebugInfo = 1;
    RunSettings()->Log_DebugInfo(3, "HTTP_Socket.HTTP_Get", "IN");
    RunSettings()->Log_DebugInfo(12, "HTTP_Socket.HTTP_Get", "OUT");
    EXPECT_EQ(linesOf("Debug Info 2025-01-03.log"),
              QStringList({"1/3 09:05:02 [03] HTTP_Socket.HTTP_Get - IN",
                           "1/3 09:05:02 [12] HTTP_Socket.HTTP_Get - OUT"}));
    EXPECT_TRUE(systemLog.isEmpty()) << "a file entry never goes to the system log too";
}

TEST_F(MainLogsTest, WithoutTheFolderErrorsAreDroppedAndDebugGoesToTheSystemLog) {
    RunSettings()->Folder_ErrorLogs.clear();
    RunSettings()->Prefs_LogDebugInfo = 1;
    RunSettings()->Log_Exception("[Main] Open (event)", "Nil Object Exception");
    RunSettings()->Log_DebugInfo(7, "HTTP_Socket.Constructor", "IN");
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(systemLog, QStringList({"*** DEBUG INFO: HTTP_Socket.Constructor - IN"}));
    EXPECT_EQ(levels, QList<int>({MainLogs::kDebugSystemLogLevel}));
}

TEST_F(MainLogsTest, AnUnwritableFolderDropsTheEntryWithoutThrowing) {
    // A folder that does not exist, and a "folder" that is a plain file: neither can take a log.
    RunSettings()->Folder_ErrorLogs = dir.filePath("missing/deeper");
    RunSettings()->Prefs_LogDebugInfo = 1;
    EXPECT_NO_THROW(RunSettings()->Log_Exception("[Main] Open (event)", "Nil Object Exception"));
    EXPECT_NO_THROW(RunSettings()->Log_DebugInfo(1, "HTTP_Socket.HTTP_Get", "IN"));

    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    RunSettings()->Folder_ErrorLogs = plain.fileName();
    EXPECT_NO_THROW(RunSettings()->Log_Exception("[Main] Open (event)", "Nil Object Exception"));
    EXPECT_EQ(files(), QStringList({"plain"}));
    EXPECT_EQ(plain.size(), 0);
}

} // namespace
