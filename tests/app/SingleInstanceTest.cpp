// One process per settings folder: which socket a folder gets, the hand-over of a second launch, a
// socket left behind by a process that was killed, and a first process that is busy or stopped.
#include "app/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using Role = SingleInstance::Role;

// What a process killed while serving leaves: a socket file that nobody listens on.
bool leaveDeadSocket(const QString& path) {
    // The kernel sees a path as bytes, so the name has to be in the file system's encoding.
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte must stay free for the closing zero, which the zeroed struct supplies. With Linux's
    // sun_path of 108 bytes, 107 fit and 108 are refused.
    if (native.size() >= qsizetype(sizeof address.sun_path)) return false;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    // bind() creates the socket file. Without listen() a connect is refused, and closing the
    // descriptor does not remove the file.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound && QFile::exists(path);
}

// Builds the address for the helpers below. A path that is too long is cut to leave room for the
// closing zero, and no error is reported.
sockaddr_un addressOf(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(),
                size_t(qMin<qsizetype>(native.size(), sizeof address.sun_path - 1)));
    return address;
}

// What a stopped process leaves: a socket that listens, but nobody takes connections from its queue.
int listenWithoutTakingAnyone(const QString& path, int backlog) {
    const sockaddr_un address = addressOf(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    // On success the socket listens and accept() is never called here, so connections wait in the
    // kernel's queue up to the backlog.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    // The caller owns the descriptor and closes it; the socket goes on listening until then.
    return fd;
}

// A connection attempt that does not wait: 0, or the errno of the failure.
int tryConnect(const QString& path, std::vector<int>& open) {
    const sockaddr_un address = addressOf(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    // A Unix socket connects as soon as the queue has room, without waiting for accept(). On Linux
    // a full queue gives EAGAIN at once for a non-blocking socket. Successful descriptors go into
    // open, and the caller closes them.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        open.push_back(fd);
        return 0;
    }
    // errno is copied first because close() may overwrite it.
    const int error = errno;
    ::close(fd);
    return error;
}

// The inode tells whether a path still names the same file, which its mere existence would not.
// The result is 0 when the file cannot be read.
ino_t inodeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The socket path is derived from the resolved folder, so "..", a trailing slash and a symbolic
// link all lead to the same socket. Otherwise two spellings of one folder could each get a running
// process.
TEST(SingleInstance, EachFolderHasOneSocketInTheRuntimeFolderWhateverItsSpelling) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir(home.path()).mkpath("real/Quorvix/Harvelon"));
    ASSERT_TRUE(QFile::link(home.filePath("real"), home.filePath("linked")));
    const QString folder = home.filePath("real/Quorvix/Harvelon");

    const QString path = SingleInstance::socketPath(folder);
    EXPECT_EQ(QFileInfo(path).absolutePath(),
              QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    for (const QString& same :
         {home.filePath("real/Quorvix/../Quorvix/Harvelon/"), home.filePath("linked/Quorvix/Harvelon")})
        EXPECT_EQ(SingleInstance::socketPath(same), path) << same.toStdString();
    // Folders that do not exist yet (a first run) resolve alike too.
    EXPECT_EQ(SingleInstance::socketPath(home.filePath("linked/new/Harvelon")),
              SingleInstance::socketPath(home.filePath("real/new/Harvelon")));
    // A parent folder and a folder that merely has the same last name must get sockets of their
    // own.
    for (const QString& other : {home.filePath("real/Quorvix"), home.filePath("real/new/Harvelon")})
        EXPECT_NE(SingleInstance::socketPath(other), path) << other.toStdString();
    // No folder gives no path, not a socket shared by all such callers.
    EXPECT_EQ(SingleInstance::socketPath(QString()), QString());
}

TEST(SingleInstance, ASecondLaunchHandsOverAndTheFirstHearsOneReopen) {
    QTemporaryDir settings;
    SingleInstance first(settings.filePath("a"));
    QSignalSpy reopens(&first, &SingleInstance::reopenRequested);
    ASSERT_EQ(first.start(), Role::Primary);

    SingleInstance other(settings.filePath("b"));
    EXPECT_EQ(other.start(), Role::Primary) << "another settings folder runs on its own";

    // A stranger's line is no request.
    QLocalSocket stranger;
    // Connects straight to the first instance's socket to send a line that is not the reopen
    // request. It must not count towards the single reopen below.
    stranger.connectToServer(SingleInstance::socketPath(settings.filePath("a")));
    ASSERT_TRUE(stranger.waitForConnected(2000));
    stranger.write("quit\n");
    stranger.waitForBytesWritten(2000);

    SingleInstance second(settings.filePath("a"));
    // Both instances live in this thread, so the first can answer only because start() lets events
    // run while it waits.
    EXPECT_EQ(second.start(), Role::HandedOver);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reopens.size() >= 1; }, 5000));
    // Leaves time for a wrong second signal to arrive before the exact count is checked.
    QTest::qWait(100);
    EXPECT_EQ(reopens.size(), 1);
}

// Each case puts something useless at the socket path. start() has to replace it and become
// Primary instead of taking it for a running process.
TEST(SingleInstance, WhatAKilledProcessLeftIsReplaced) {
    QTemporaryDir settings;
    const QString folder = settings.filePath("killed");
    const QString path = SingleInstance::socketPath(folder);
    const struct {
        const char* what;
        std::function<bool()> leave;
    } cases[] = {
        {"a socket nobody listens on", [&] { return leaveDeadSocket(path); }},
        {"a stray file",
         [&] {
             QFile f(path);
             return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
         }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.leave()) << c.what;
        // Destroyed at the end of the round, and its socket file has to go with it: the next case
        // opens the same path as a plain file, which a leftover socket would prevent.
        SingleInstance revived(folder);
        QSignalSpy reopens(&revived, &SingleInstance::reopenRequested);
        ASSERT_EQ(revived.start(), Role::Primary) << c.what;
        // The role alone would not prove that the new socket works, so another launch has to get
        // through it.
        SingleInstance later(folder);
        EXPECT_EQ(later.start(), Role::HandedOver) << c.what;
        EXPECT_TRUE(QTest::qWaitFor([&] { return reopens.size() == 1; }, 5000)) << c.what;
    }
}

// Busy is the third outcome: somebody holds the socket but gives no answer in time. The launch
// must neither take over the socket nor claim a hand-over.
TEST(SingleInstance, AFirstProcessThatDoesNotAnswerKeepsItsSocketAndNoSecondOneRuns) {
    QTemporaryDir settings;
    const struct {
        const char* what;
        int backlog;
        bool fillQueue; // every place in the listening queue taken: a connect is not even accepted
    } cases[] = {
        {"stopped: its queue takes the request, nobody answers", 8, false},
        {"its queue is full", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first seven characters, "stopped" and "its que", differ, so each case gets a folder
        // and a socket of its own.
        const QString folder = settings.filePath(QString::fromLatin1(c.what).left(7));
        const QString path = SingleInstance::socketPath(folder);
        const int listening = listenWithoutTakingAnyone(path, c.backlog);
        ASSERT_GE(listening, 0);
        const ino_t socket = inodeOf(path);
        std::vector<int> open;
        if (c.fillQueue) {
            int error = 0;
            // A backlog of 0 can still let a connection in, so the loop connects until it is
            // refused, with 64 as a limit against running on.
            for (int i = 0; i < 64 && error == 0; ++i)
                error = tryConnect(path, open);
            ASSERT_EQ(error, EAGAIN) << "the queue fills";
        }

        SingleInstance later(folder);
        later.setPatience(700);
        QSignalSpy reopens(&later, &SingleInstance::reopenRequested);
        QElapsedTimer waited;
        waited.start();
        EXPECT_EQ(later.start(), Role::Busy);
        // Patience is 700 ms; the check allows 100 ms less for timer inaccuracy.
        EXPECT_GE(waited.elapsed(), 600) << "a busy process is given time";
        // The running process's socket is where it was, still its own: nobody listens in its place.
        EXPECT_EQ(inodeOf(path), socket);
        // In the first case the later launch took one of the 8 places, so another connect still
        // fits. In the second the queue is as full as before.
        EXPECT_EQ(tryConnect(path, open), c.fillQueue ? EAGAIN : 0);

        if (!c.fillQueue) {
            // Once it runs again, the request is there for it.
            const int taken = ::accept(listening, nullptr, nullptr);
            ASSERT_GE(taken, 0);
            char line[16] = {};
            // accept() hands out the oldest connection, which is the later launch's request and
            // not the probe just made. "reopen\n" is 7 bytes, and the zeroed buffer keeps the text
            // terminated.
            EXPECT_EQ(::read(taken, line, sizeof line - 1), 7);
            EXPECT_STREQ(line, "reopen\n");
            ::close(taken);
        }
        for (int fd : open)
            ::close(fd);
        ::close(listening);
    }
}

TEST(SingleInstance, AFirstProcessBusyForAMomentStillGetsTheHandOver) {
    QTemporaryDir settings;
    const QString folder = settings.filePath("busy");
    QThread thread;
    thread.start();
    // Serves only as a receiver, so that lambdas passed to invokeMethod() run in the other thread.
    QObject inThread;
    inThread.moveToThread(&thread);
    SingleInstance* first = nullptr;
    QMetaObject::invokeMethod(
        &inThread,
        [&] {
            // Created inside the thread so that its socket events are handled there. The blocking
            // call makes it safe to use the local variables by reference.
            first = new SingleInstance(folder);
            first->start();
        },
        Qt::BlockingQueuedConnection);
    ASSERT_NE(first, nullptr);
    // Atomic because the direct connection increments it in the other thread while this one reads
    // it.
    std::atomic<int> reopens = 0;
    QObject::connect(
        first, &SingleInstance::reopenRequested, first, [&] { ++reopens; }, Qt::DirectConnection);
    // Its thread does something long before it looks at its socket again.
    QMetaObject::invokeMethod(&inThread, [] { QThread::msleep(1500); });

    SingleInstance later(folder);
    // Must be well above the 1500 ms sleep, or the result would be Busy.
    later.setPatience(8000);
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(later.start(), Role::HandedOver);
    // The sleep may begin a little before the clock does, so less than the full 1500 ms is asked
    // for.
    EXPECT_GE(waited.elapsed(), 1000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reopens == 1; }, 5000));

    // The object is deleted in its own thread while that thread's event loop still runs; after
    // quit() this blocking call would never return. wait() is needed because a QThread must not be
    // destroyed while running.
    QMetaObject::invokeMethod(
        &inThread, [&] { delete first; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

TEST(SingleInstance, APeerThatSaysNothingIsDroppedAndLaunchesStillHandOver) {
    QTemporaryDir settings;
    const QString folder = settings.filePath("idle");
    SingleInstance first(folder);
    QSignalSpy reopens(&first, &SingleInstance::reopenRequested);
    ASSERT_EQ(first.start(), Role::Primary);
    QLocalSocket idle;
    // Connects and sends nothing. Such a peer must not keep the first instance from serving the
    // next launch.
    idle.connectToServer(SingleInstance::socketPath(folder));
    ASSERT_TRUE(idle.waitForConnected(2000));
    QElapsedTimer since;
    since.start();

    SingleInstance later(folder);
    EXPECT_EQ(later.start(), Role::HandedOver);
    // Checked without waiting, since the request was already handled while start() waited for its
    // answer.
    EXPECT_EQ(reopens.size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle.state() == QLocalSocket::UnconnectedState; }, 10000));
    EXPECT_GE(since.elapsed(), 1000) << "dropped after a while, not at once";
}

} // namespace
