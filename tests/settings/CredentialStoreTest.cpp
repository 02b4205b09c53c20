// The system's credential store where no session bus runs (as in CI): it answers at once.

#include "settings/CredentialStore.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(CredentialStore, SystemStoreWithoutSessionBusAnswersAtOnceAndKeepsNothing) {
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir emptyRuntime;
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", emptyRuntime.path().toUtf8());

    QElapsedTimer timer;
    timer.start();
    const auto store = makeSystemCredentialStore();
    QString password = "unchanged";
    EXPECT_EQ(store->read(password), CredentialStore::Status::Unavailable);
    EXPECT_EQ(password, "unchanged");
    EXPECT_FALSE(store->store("secret"));
    EXPECT_FALSE(store->remove());
    EXPECT_LT(timer.elapsed(), 1000);

    if (!bus.isNull()) qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    qputenv("XDG_RUNTIME_DIR", runtime);
}
