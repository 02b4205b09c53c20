// E-mail harvesting: the validity rules, the word around an "@", and the day's file.
#include "LinkTestSupport.h"

#include "crawler/content/MailParsingLib_v1_Lite.h"
#include "crawler/content/MailScan.h"

#include <QLocale>

using namespace MailParsingLib_v1_Lite;

TEST(MailTest, ValidMailAddressRules) {
    struct Case {
        const char16_t* address;
        bool valid;
    } cases[] = {
        {u"a@b.test", true},
        {u"", false},              // 1: no "@"
        {u"ab.test", false},       // 1
        {u"a@btest", false},       // 2: no full stop
        {u"a@.b.test", false},     // 3: "@."
        {u"a@b.test.", false},     // 4: full stop at the end
        {u"@b.test", false},       // 5
        {u"a.b@", false},          // 6
        {u"a@b@c.test", false},    // 7: no full stop between the two "@"
        {u"a@b.c@d.test", false},  // 8: two "@"
        {u"a@b.c", false},         // 11: last label of one character
        {u"a@b.te-st", false},     // 12: hyphen in the last label
        {u"a@my-host.test", true}, // a hyphen elsewhere in the domain passes
        {u"a@b..test", true},
        {u".a..b.@x.test", true},
        {u"a+b=c!d/e_f'g@x.test", true},
        {u"a*b@x.test", false}, // 9: set L in the local part
        {u"a|b@x.test", false},
        {u"a~b@x.test", false},
        {u"a`b@x.test", false},
        {u"a\u2420b@x.test", false},
        {u"a@x_y.test", false},    // 10: set D in the domain
        {u"a@x.t\u00B7st", false}, // 12: set T in the last label
        // One address is one line of the harvest file: no white space, no control character.
        {u"a b@x.test", false},
        {u"a@x.test\n", false},
        {u"a\t@x.test", false},
        {u"a@x\u0001.test", false},
    };
    for (const Case& c : cases) {
        const QString address = QString::fromUtf16(c.address);
        EXPECT_EQ(ValidMailAddress(address), c.valid) << address.toStdString();
    }
}

TEST(MailTest, WordsAroundTheAt) {
    struct Case {
        const char* text;
        const char* word;
    } cases[] = {
        {"x@y", "x@y"},
        {"hi a@b and c@d.test", "c@d.test"},
        {"no at sign", ""},
        {"MailTo: x@y.test", "x@y.test"},
        {"mailto:x@y.test", "x@y.test"},
        {"e=3Dx@y.test", "x@y.test"},
        {"(x@y.test)", "x@y.test"},
        {"\"Joe\" <x@y.test>", "x@y.test"},
        {"end x@y.test.", "x@y.test."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractMailFromText(QString::fromLatin1(c.text)), QString::fromLatin1(c.word)) << c.text;
    EXPECT_EQ(ZapBadChars(QStringLiteral("From: a;b|c\u00ACd=3De\x01")), QStringLiteral("a b c d e"));
}

namespace {

class HarvestTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        host.handler.isEmailValid = [this](HTTP_InterfaceHandler&, const QString& address, const QString&,
                                           const QString&, qint64) {
            offered.append(address);
            return ValidMailAddress(address);
        };
        environment->clock = [this] { return now; };
    }
    // The harvest files of the test, by name.
    QStringList files() const { return QDir(path("E-mail addresses")).entryList(QDir::Files); }
    QByteArray harvested() const {
        const QStringList names = files();
        return names.size() == 1 ? readFile(path("E-mail addresses/") + names[0]) : QByteArray();
    }

    QStringList offered;
    QDateTime now{QDate(2024, 1, 31), QTime(23, 59, 0)};
};

} // namespace

TEST_F(HarvestTest, WorkedExampleAndTheDaysFile) {
    worker->Mail_Offer(
        MailScan::candidates("<p>Contact: <alice@one.test>, bob@two.test</p>\r\nagain: alice@one.test"));
    EXPECT_EQ(offered, QStringList({"alice@one.test", "bob@two.test", "alice@one.test"}));
    EXPECT_EQ(harvested(), QByteArray("alice@one.test\nbob@two.test\n"));
    EXPECT_EQ(worker->Status_EmailSaved, 2);
    // The locale's short date names the file; its separators are no folders, and there is no extension.
    const QString name = files().value(0);
    QString date = QLocale::system().toString(now.date(), QLocale::ShortFormat);
    date.replace(u'/', u'-').replace(u':', u'-');
    EXPECT_EQ(name, QStringLiteral("E-mails ") + date);

    now = now.addSecs(120);
    worker->Mail_Offer(MailScan::candidates("carol@three.test"));
    EXPECT_EQ(files().size(), 2);
}

TEST_F(HarvestTest, HeaderLinesAreSkipped) {
    worker->Mail_Offer(MailScan::candidates(
        "Received: from a@x.test\nRECEIVED: b@x.test\rby relay with ESMTP id <c@x.test>\n"
        "Message-id: <d@x.test>\nX: Received: e@x.test\nf@x.test."));
    EXPECT_EQ(offered, QStringList({"e@x.test", "f@x.test."}));
    EXPECT_EQ(harvested(), QByteArray("e@x.test\n"));
    EXPECT_FALSE(MailScan::validLine(QStringLiteral("delivered-to: x")));
    EXPECT_TRUE(MailScan::validLine(QStringLiteral("To: x")));
}

TEST_F(HarvestTest, NothingToOfferOrNowhereToWrite) {
    worker->Mail_Offer(MailScan::candidates("no address here, just text."));
    EXPECT_TRUE(offered.isEmpty());

    // Without a validity handler nothing is accepted.
    host.handler.isEmailValid = nullptr;
    worker->Mail_Offer(MailScan::candidates("a@x.test"));
    EXPECT_TRUE(files().isEmpty());

    // Without the support folder the address is lost and the error log says so.
    host.handler.isEmailValid = [](HTTP_InterfaceHandler&, const QString&, const QString&, const QString&,
                                   qint64) { return true; };
    editSettings(*worker, [](CrawlSettings& prefs) { prefs.Folder_Emails.clear(); });
    worker->Mail_Offer(MailScan::candidates("b@x.test"));
    const QStringList errors = errorLines();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(
        errors[0].endsWith(QStringLiteral("[HTTP_Socket] Mail_AddToList (method) - Nil Object Exception")));
}

TEST_F(HarvestTest, LinkDiscoveryHandsThePageOver) {
    editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Prefs_LogEmails = 1; });
    editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Prefs_ExtractLinks = 0; });
    Content::admitPage(*worker, "<a href=\"mailto:info@site.test\">write</a>");
    EXPECT_EQ(harvested(), QByteArray("info@site.test\n"));
}
