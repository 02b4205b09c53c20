// The credential store answers later, through the event loop, in the order it was asked, and never
// to an asker that has gone. The system's store where no session bus runs (as in CI) answers
// "unavailable" quickly and ends without waiting.

#include "settings/CredentialStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

using Status = CredentialStore::Status;

// Puts an environment variable back when it goes.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace

TEST(CredentialStore, AnswersComeLaterInOrderAndNeverToAGoneAsker) {
    // On the heap: the sanitizer build's flow analysis takes the stack object's text for unset.
    auto store = std::make_unique<InMemoryCredentialStore>();
    store->item = QStringLiteral("old");
    QStringList answers;
    auto read = [&](Status s, const QString& pw) { answers << QString::number(int(s)) + u' ' + pw; };
    QObject stays;
    auto goes = std::make_unique<QObject>();
    store->read(&stays, read);
    store->store(QStringLiteral("new"), goes.get(),
                [&](bool) { answers << QStringLiteral("store answered"); });
    store->read(&stays, read);
    store->remove(goes.get(), [&](bool) { answers << QStringLiteral("remove answered"); });
    store->read(nullptr, read);
    // Nothing is answered inside a call, nor done before its answer.
    EXPECT_TRUE(answers.isEmpty());
    EXPECT_EQ(store->item, QStringLiteral("old"));
    EXPECT_EQ(store->pending(), 5);

    goes.reset();
    QCoreApplication::sendPostedEvents(store.get());
    // The gone asker's requests were carried out, in their place, and only their answers dropped.
    EXPECT_EQ(answers, (QStringList{QString::number(int(Status::Found)) + QStringLiteral(" old"),
                                    QString::number(int(Status::Found)) + QStringLiteral(" new"),
                                    QString::number(int(Status::NotFound)) + u' '}));
    EXPECT_EQ(store->pending(), 0);
}

// No bus at all, and a bus address where nobody listens (a desktop without a session bus running).
TEST(CredentialStore, SystemStoreWithoutSessionBusAnswersUnavailableSoonAndKeepsNothing) {
    QTemporaryDir emptyRuntime;
    const struct {
        const char* what;
        QByteArray address;
    } cases[] = {
        {"no bus address", QByteArray()},
        {"nobody at the address", "unix:path=" + emptyRuntime.path().toUtf8() + "/no-bus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", c.address);
        const ScopedEnv runtime("XDG_RUNTIME_DIR", emptyRuntime.path().toUtf8());

        QElapsedTimer timer;
        timer.start();
        const auto store = makeSystemCredentialStore();
        QList<Status> reads;
        QList<bool> writes;
        QObject asker;
        store->read(&asker, [&](Status s, const QString& pw) {
            EXPECT_TRUE(pw.isEmpty());
            reads << s;
        });
        store->store(QStringLiteral("secret"), &asker, [&](bool ok) { writes << ok; });
        store->remove(&asker, [&](bool ok) { writes << ok; });
        EXPECT_TRUE(reads.isEmpty() && writes.isEmpty()) << "answered inside the call";
        EXPECT_LT(timer.elapsed(), 200) << "the calls waited";

        EXPECT_TRUE(QTest::qWaitFor([&] { return store->pending() == 0; }, 5000));
        EXPECT_EQ(reads, QList<Status>{Status::Unavailable});
        EXPECT_EQ(writes, (QList<bool>{false, false}));
        EXPECT_LT(timer.elapsed(), 2000);
    }
}

// Start-up holds the keyring back until its window shows: requests wait while held, go on once released,
// and a hold nobody releases ends by itself.
TEST(CredentialStore, SystemStoreHeldAtLaunchAnswersOnceReleasedOrAfterTheLongestHold) {
    QTemporaryDir emptyRuntime;
    const ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + emptyRuntime.path().toUtf8() + "/no-bus");
    const ScopedEnv runtime("XDG_RUNTIME_DIR", emptyRuntime.path().toUtf8());
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "released" : "never released");
        holdSystemCredentialStores();
        QElapsedTimer timer;
        timer.start();
        const auto store = makeSystemCredentialStore();
        QList<Status> reads;
        QObject asker;
        store->read(&asker, [&](Status s, const QString&) { reads << s; });
        QTest::qWait(300);
        EXPECT_TRUE(reads.isEmpty()) << "the keyring was asked while held";
        if (released) releaseSystemCredentialStores();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !reads.isEmpty(); }, 5000));
        EXPECT_EQ(reads, QList<Status>{Status::Unavailable});
        if (released) {
            EXPECT_LT(timer.elapsed(), 1500);
        } else {
            EXPECT_GE(timer.elapsed(), 1500);
        }
    }
    releaseSystemCredentialStores();
}

TEST(CredentialStore, SystemStoreEndsPromptlyWithRequestsStillQueued) {
    const ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", QByteArray());
    QTemporaryDir emptyRuntime;
    const ScopedEnv runtime("XDG_RUNTIME_DIR", emptyRuntime.path().toUtf8());
    int answers = 0;
    QElapsedTimer timer;
    timer.start();
    {
        const auto store = makeSystemCredentialStore();
        for (int i = 0; i < 50; ++i)
            store->store(QStringLiteral("secret"), nullptr, [&](bool) { ++answers; });
    }
    EXPECT_LT(timer.elapsed(), 1000);
    // Answers left behind by the store that went are never delivered.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 0);
}
