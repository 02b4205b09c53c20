// A crawl whose start cannot be reached at all (a port nobody listens on, a host name that does not
// resolve) ends as a failure in the window, with its one error counted, never as a completed download.
#include "RealInputSession.h"

#include <QFile>
#include <QTcpServer>

namespace {

const QString kFatal = QStringLiteral("A fatal error ocurred. Check URL and retry.");

class FailedStartRealInput : public RealInputSession {
protected:
    void SetUp() override {
        RealInputSession::SetUp();
        ASSERT_TRUE(names.isValid());
        // Names under ".invalid" fail in the program itself: no name server is ever asked.
        m_preload = qgetenv("LD_PRELOAD");
        m_asan = qgetenv("ASAN_OPTIONS");
        qputenv("LD_PRELOAD", QByteArray(HV_NO_INVALID_NAMES));
        qputenv("HV_REFUSED_NAMES", QFile::encodeName(refusedNames()));
        // A sanitized build wants its runtime first; the preloaded library does not use it.
        qputenv("ASAN_OPTIONS", m_asan + (m_asan.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
    }
    void TearDown() override {
        RealInputSession::TearDown();
        qputenv("LD_PRELOAD", m_preload);
        qputenv("ASAN_OPTIONS", m_asan);
        qunsetenv("HV_REFUSED_NAMES");
    }
    QString refusedNames() const { return names.filePath(QStringLiteral("refused")); }
    QString text(const QString& name) {
        const std::optional<ScreenControl> c = control(name);
        return c ? c->text : QString();
    }
    // Types the address into the box, starts, and waits for the crawl to end.
    bool crawlEnds(const QString& address) {
        if (!clickControl(QStringLiteral("CB_URL")) || !type(address) || !key(QStringLiteral("Return")))
            return false;
        return waitFor(
            [&] {
                const std::optional<ScreenControl> dump = control(QStringLiteral("DumpButton"));
                return dump && dump->enabled && !text(QStringLiteral("ST_GeneralStatus")).isEmpty();
            },
            QStringLiteral("the crawl of %1 to end").arg(address));
    }
    QTemporaryDir names;

private:
    QByteArray m_preload;
    QByteArray m_asan;
};

TEST_F(FailedStartRealInput, AnUnreachableStartEndsAsAFailureNotAsACompleteDownload) {
    quint16 closed = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closed = probe.serverPort();
    }
    const struct {
        QString what;
        QString address;
    } cases[] = {
        {QStringLiteral("a port nobody listens on"), QStringLiteral("http://127.0.0.1:%1/").arg(closed)},
        {QStringLiteral("a host name that does not resolve"), QStringLiteral("http://nothing-here.invalid/")},
    };
    ASSERT_TRUE(launch());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        ASSERT_TRUE(crawlEnds(c.address));
        EXPECT_EQ(text(QStringLiteral("ST_GeneralStatus")), kFatal);
        EXPECT_FALSE(text(QStringLiteral("ST_GeneralStatus")).contains(QLatin1String("download complete")));
        // One failed row, one error, whatever the tries.
        EXPECT_EQ(text(QStringLiteral("ED_Errors")), QStringLiteral("1"));
        screenshot(c.what);
    }
    EXPECT_TRUE(savedFiles().isEmpty()) << savedFiles().join(u' ').toStdString();
    // The name was refused by the program's own lookup, never sent out.
    QFile refused(refusedNames());
    ASSERT_TRUE(refused.open(QIODevice::ReadOnly));
    EXPECT_TRUE(refused.readAll().contains("nothing-here.invalid"));
    ASSERT_TRUE(quit());
}

} // namespace
