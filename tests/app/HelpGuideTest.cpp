// Help opens the user guide with the system's program; when nothing opens it, the user is told where it
// is.
#include "AppFixture.h"

#include "app/HelpGuide.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The desktop's opener, as a stand-in on PATH that ends with the given code (none: no opener at all).
class OpenerOnPath {
public:
    // Writes a shell script called xdg-open that saves its first argument to a file and ends with
    // the given code. Without a code the folder stays empty, so a search of PATH finds no opener.
    explicit OpenerOnPath(std::optional<int> exitCode) : m_path(qgetenv("PATH")) {
        if (exitCode) {
            QFile script(m_folder.filePath("xdg-open"));
            script.open(QIODevice::WriteOnly);
            script.write(QStringLiteral("#!/bin/sh\necho \"$1\" > \"%1\"\nexit %2\n")
                             .arg(m_folder.filePath("asked"))
                             .arg(*exitCode)
                             .toUtf8());
            // Closed before anyone runs it, because Linux refuses to execute a file that is still
            // open for writing.
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        // Replaces PATH as a whole rather than adding to it, so the machine's real opener cannot
        // be found. The script still runs, since it names its shell by full path and uses only
        // built-in commands.
        qputenv("PATH", QFile::encodeName(m_folder.path()));
    }
    ~OpenerOnPath() { qputenv("PATH", m_path); }
    // What the opener was asked to open.
    QString asked() const {
        // The shell creates the file before it writes to it, so empty text means not asked yet,
        // and callers wait for text.
        QFile f(m_folder.filePath("asked"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }

private:
    QTemporaryDir m_folder;
    QByteArray m_path;
};

class HelpGuideTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        guide = folder.filePath("Help/us/html/index.html");
        QDir().mkpath(QFileInfo(guide).path());
        QFile page(guide);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html>guide</html>");
    }
    // Expects exactly one alert, so callers start a fresh answerer before each further attempt.
    void expectToldWhereTheGuideIs() {
        ASSERT_EQ(alerts->alerts().size(), 1);
        const qvToolbox::AlertRequest& alert = alerts->alerts().first();
        EXPECT_EQ(alert.message, QStringLiteral("The user guide could not be opened."));
        EXPECT_TRUE(alert.explanation.contains(QDir::toNativeSeparators(guide)))
            << alert.explanation.toStdString();
    }
    QTemporaryDir folder;
    QString guide;
};

} // namespace

TEST_F(HelpGuideTest, AnOpenerThatSaysNoLeadsToAnAlertNamingTheGuide) {
    AppServices::setUrlOpener([this](const QUrl& url) {
        opened << url;
        return false;
    });
    HelpGuide::open(guide);
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(guide)});
    expectToldWhereTheGuideIs();

    // An opener that opens it: nothing to say.
    answerAlerts(qvToolbox::kAlertChoiceCancel);
    AppServices::setUrlOpener([](const QUrl&) { return true; });
    HelpGuide::open(guide);
    EXPECT_TRUE(alerts->alerts().isEmpty());
}

TEST_F(HelpGuideTest, TheDesktopsOpenerIsWatchedUntilItEnds) {
    AppServices::setUrlOpener({}); // the system's own way
    const struct {
        const char* what;
        std::optional<int> exitCode;
        bool told;
    } cases[] = {
        {"the opener opens it", 0, false},
        {"the opener finds no program for it", 3, true},
        {"the opener fails", 4, true},
        {"there is no opener", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answerAlerts(qvToolbox::kAlertChoiceCancel);
        // Lives for one round only: its end restores PATH before the next case builds its own
        // opener.
        OpenerOnPath opener(c.exitCode);
        HelpGuide::open(guide);
        if (c.exitCode) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !opener.asked().isEmpty(); }, 10000));
            EXPECT_EQ(opener.asked(), QUrl::fromLocalFile(guide).toString());
        }
        if (c.told) {
            // The opener's exit code arrives after the call has returned, so the alert is waited
            // for while events keep running.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts->alerts().isEmpty(); }, 10000));
            expectToldWhereTheGuideIs();
        } else {
            // An alert that must not come cannot be waited for, so events run for 300 ms to give a
            // wrong one time to appear.
            QTest::qWait(300);
            EXPECT_TRUE(alerts->alerts().isEmpty());
        }
    }
}
