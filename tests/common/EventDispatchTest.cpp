// The process's own dispatcher choice stays its own: a program opened for the user starts without it,
// and the process keeps it afterwards.
#include "common/EventDispatch.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

namespace {
// Stands in for the system's program: the opener hands it the address in this process.
class Opener : public QObject {
    Q_OBJECT
public:
    bool sawChoice = true;
    int calls = 0;
public Q_SLOTS:
    void open(const QUrl&) {
        ++calls;
        sawChoice = qEnvironmentVariableIsSet("QT_NO_GLIB");
    }
};
} // namespace

TEST(EventDispatch, AProgramOpenedForTheUserStartsWithoutTheProcesssChoice) {
    // The test process made the choice at start, as the application does.
    ASSERT_TRUE(qEnvironmentVariableIsSet("QT_NO_GLIB"));
    Opener opener;
    QDesktopServices::setUrlHandler(QStringLiteral("hv-test"), &opener, "open");
    EXPECT_TRUE(openWithSystem(QUrl(QStringLiteral("hv-test:page"))));
    QDesktopServices::unsetUrlHandler(QStringLiteral("hv-test"));
    EXPECT_EQ(opener.calls, 1);
    EXPECT_FALSE(opener.sawChoice);
    EXPECT_TRUE(qEnvironmentVariableIsSet("QT_NO_GLIB"));
}

#include "EventDispatchTest.moc"
