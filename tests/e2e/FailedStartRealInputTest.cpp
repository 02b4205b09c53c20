// A crawl whose start cannot be reached at all (a port nobody listens on, a host name that does not
// resolve) ends as a failure in the window, with its one error counted, never as a completed download.
#include "RealInputSession.h"

#include <QDir>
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
    // Every line of the connection logs so far.
    QString connectionLog() const {
        QString all;
        const QDir folder(dataFolder() + QStringLiteral("/Connection Logs"));
        for (const QString& name : folder.entryList(QDir::Files)) {
            QFile f(folder.filePath(name));
            if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
        }
        return all;
    }
    QString text(const QString& name) {
        const std::optional<ScreenControl> c = control(name);
        return c ? c->text : QString();
    }
    QString refusedSoFar() const {
        QFile f(refusedNames());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Types the address into the box, starts, and waits for the crawl to end (once begun says it has
    // started: the window still shows the end of the crawl before).
    bool crawlEnds(const QString& address, const std::function<bool()>& begun) {
        // The box keeps the last address: it is replaced, as a user selects it and types over it.
        if (!clickControl(QStringLiteral("CB_URL")) || !key(QStringLiteral("ctrl+a")) || !type(address) ||
            !key(QStringLiteral("Return")))
            return false;
        if (!waitFor(begun, QStringLiteral("the crawl of %1 to begin").arg(address))) return false;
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
        std::function<bool()> begun;
    } cases[] = {
        // The first crawl of the window: nothing was shown before it.
        {QStringLiteral("a port nobody listens on"), QStringLiteral("http://127.0.0.1:%1/").arg(closed),
         [] { return true; }},
        {QStringLiteral("a host name that does not resolve"), QStringLiteral("http://nothing-here.invalid/"),
         [this] { return refusedSoFar().contains(QLatin1String("nothing-here.invalid")); }},
    };
    settings()[QStringLiteral("LogTransactions=")] = QStringLiteral("1");
    ASSERT_TRUE(launch());
    // A name under ".invalid" is refused by the program's own lookup (see SetUp), never sent out.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        ASSERT_TRUE(crawlEnds(c.address, c.begun));
        EXPECT_EQ(text(QStringLiteral("ST_GeneralStatus")), kFatal);
        EXPECT_FALSE(text(QStringLiteral("ST_GeneralStatus")).contains(QLatin1String("download complete")));
        // One failed row, one error, whatever the tries.
        EXPECT_EQ(text(QStringLiteral("ED_Errors")), QStringLiteral("1"));
        screenshot(c.what);
    }
    EXPECT_TRUE(savedFiles().isEmpty()) << savedFiles().join(u' ').toStdString();
    // Neither start was ever connected, and the log does not say so.
    const QString log = connectionLog();
    EXPECT_FALSE(log.contains(QLatin1String("Connected to host"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String("nothing-here.invalid"))) << log.toStdString();
    ASSERT_TRUE(quit());
}

} // namespace
