/*
 * Checks where a text constant gets its wording: from the table of the language asked for or of
 * the current one, and otherwise from the English default. Tables come from installTranslation or
 * from JSON files in the translation folder. Current language, tables and folder outlast a test,
 * so the fixture resets them. The list of constants is built from the catalogue include and
 * matched with LocalizedText::catalog() by position. The last tests cover putting values and
 * counts into a finished text.
 */
#include "common/Texts.h"
#include "common/qvToolbox.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Every constant with the key it should use, taken from the same catalogue the modules are built from, so
// a function wired to the wrong key shows up below.
struct Constant {
    QString key;
    // Takes the language name and calls the constant's own function, so the test goes through the
    // same path as the program.
    std::function<QString(const QString&)> fn;
};
const QList<Constant>& constants() {
    // HV_TEXT is defined just for the include, so each catalogue entry expands to one Constant in
    // catalogue order. The first test relies on that order when it pairs entries by index. The
    // list is built once, on the first call.
    static const QList<Constant> all = {
#define HV_TEXT(Module, Name, English)                                                                       \
    {QStringLiteral(#Module "." #Name), [](const QString& l) { return Module::Name(l); }},
#include "common/texts/TextCatalog.inc"
#undef HV_TEXT
    };
    return all;
}

class LocalizedTextTest : public ::testing::Test {
protected:
    void TearDown() override {
        // TearDown runs for every test of the fixture, so the tables are removed whether or not
        // that test installed them.
        LocalizedText::removeTranslation("xx");
        LocalizedText::removeTranslation("pt");
        LocalizedText::resetCurrentLanguage();
        LocalizedText::setTranslationFolder(":/translations");
    }
};

TEST_F(LocalizedTextTest, EveryConstantHasItsOwnKeyAndFallsBackToEnglish) {
    const auto& catalog = LocalizedText::catalog();
    // Has to stop the test on a mismatch, since the loop below uses the catalogue's index on
    // constants().
    ASSERT_EQ(catalog.size(), constants().size());
    // The number is fixed, so adding or removing a catalogue entry means changing it here too.
    EXPECT_EQ(catalog.size(), 203);
    QSet<QString> keys;
    const QRegularExpression form("^[A-Za-z]+\\.k[A-Za-z0-9_]+$");
    QHash<QString, QString> marked;
    for (const auto& e : catalog) {
        EXPECT_TRUE(form.match(e.key).hasMatch()) << e.key.toStdString();
        EXPECT_FALSE(keys.contains(e.key)) << e.key.toStdString();
        keys.insert(e.key);
        // Each key gets its own name in angle brackets as its translation, which makes the
        // translations unique even where English texts are the same.
        marked.insert(e.key, "<" + e.key + ">");
    }
    // No translation: the English default, letter for letter.
    for (qsizetype i = 0; i < catalog.size(); ++i)
        EXPECT_EQ(constants().at(i).fn({}), catalog.at(i).english) << catalog.at(i).key.toStdString();
    // A translation reaches each constant under its own key only.
    LocalizedText::installTranslation("xx", marked);
    for (const auto& c : constants())
        EXPECT_EQ(c.fn("xx"), "<" + c.key + ">");
}

TEST_F(LocalizedTextTest, EnglishDefaultsThatAreEasyToGetWrong) {
    // Covers texts with details that are easily lost: the line break at the end of kWriteReview,
    // the quotes around %1 in kAlert_Remove, and the lone % in kStatus_DownloadComplete, which has
    // no number and is filled by replaceFirst.
    const QList<std::pair<QString, QString>> cases = {
        {kStandardButtons::kSelectAsBtn(), "Select..."},
        {kStandardButtons::kEditAsBtn(), "Edit..."},
        {kStandardButtons::kWhatsNewBtn(), "What's new?"},
        {StandardMenus::kEditPreferencesMenu(), "Preferences..."},
        {StandardMenus::kAppleAboutMenu(), "About %1..."},
        {kisnotequalto::kdoesnotcontain(), "doesn't contain"},
        {kisnotequalto::kislessthan(), "is smaller than"},
        {GenericStrings::kWriteReview(), "Write a Review\n"},
        {GenericStrings::kCharactersRemaining(), "%1 characters remaining"},
        {kAlerts::kAlert_Remove(), "Do you really want to remove \"%1\"?"},
        {kErrors::kStatus_DownloadComplete(), "Web site download complete. % file(s) dumped!"},
        {kCheckForUpdates::kFreeUpgradeAvailable(),
         "Version %1 is now available. You are using version %2. This is a free upgrade. Would you like to "
         "automatically download this update?"},
        {Version::kLanguageCode(), "US"},
        {Multilingua::kDone(), "Done"},
        {Multilingua::kSinglePage(), "This Page"},
    };
    for (const auto& [actual, expected] : cases)
        EXPECT_EQ(actual, expected);
    const QStringList copyright = Version::kAppCopyright().split('\n');
    // Guards the access to the first line below.
    ASSERT_EQ(copyright.size(), 2);
    EXPECT_TRUE(copyright[0].contains("Quorvix"));
}

TEST_F(LocalizedTextTest, TranslationsFollowTheCurrentLanguageAndFallBackPerKey) {
    LocalizedText::installTranslation("pt",
                                      {{"Multilingua.kMovies", "Filmes"}, {"Version.kLanguageCode", "BR"}});
    // Keys sharing an English text are translated independently; a missing key falls back to English.
    EXPECT_EQ(Multilingua::kMovies("pt"), "Filmes");
    EXPECT_EQ(Multilingua::kFileType_Video("pt"), "Movies");
    // A regional name falls back to the bare language's table.
    EXPECT_EQ(Multilingua::kMovies("pt-BR"), "Filmes");
    EXPECT_EQ(Multilingua::kMovies("de"), "Movies");

    // Installing a table does not switch the language, so the call without a name still gives
    // English.
    EXPECT_EQ(Multilingua::kMovies(), "Movies");
    // The underscore form works like the hyphen form above: both lead to the table of pt.
    LocalizedText::setCurrentLanguage("pt_BR");
    EXPECT_EQ(Multilingua::kMovies(), "Filmes");
    EXPECT_EQ(Version::kLanguageCode(), "BR");
    // The version text takes its code from kLanguageCode at the time of the call, so the switch to
    // pt turns US into BR.
    EXPECT_EQ(qvToolbox::Application_GetLongVersion(), "3.4.8-BR (18)");
    // No table exists for en_GB or en, so the English defaults apply again.
    LocalizedText::setCurrentLanguage("en_GB");
    EXPECT_EQ(Multilingua::kMovies(), "Movies");
}

TEST_F(LocalizedTextTest, ATranslationWithAnEmptyLanguageCodeAddsNothingToTheVersion) {
    LocalizedText::installTranslation("xx", {{"Version.kLanguageCode", ""}});
    LocalizedText::setCurrentLanguage("xx");
    // An empty translation counts as present and does not fall back to US.
    EXPECT_EQ(Version::kLanguageCode(), "");
    // With an empty code the hyphen before it goes as well.
    EXPECT_EQ(qvToolbox::Application_GetLongVersion(), "3.4.8 (18)");
}

TEST_F(LocalizedTextTest, TablesAreReadFromTheTranslationFolder) {
    QTemporaryDir dir;
    auto write = [&dir](const QString& name, const QByteArray& body) {
        // The file closes when the lambda returns, which writes out its buffer before the tables
        // are read.
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
    };
    write(
        "fr.json",
        R"({"Multilingua.kDone": "Termin\u00e9", "Version.kLanguageCode": "FR", "kHelp.kHelp_Disclosure": 3})");
    // A file that cannot be parsed acts like a missing table, so kDone stays English for zz below.
    write("zz.json", "{ not json");
    LocalizedText::setTranslationFolder(dir.path());
    EXPECT_EQ(Multilingua::kDone("fr"), QString("Termin\u00e9"));
    // No file is named fr_CA, so the regional name falls back to fr.json.
    EXPECT_EQ(Multilingua::kDone("fr_CA"), QString("Termin\u00e9"));
    EXPECT_EQ(kHelp::kHelp_Disclosure("fr"), kHelp::kHelp_Disclosure()); // not a text: the default
    EXPECT_EQ(Multilingua::kDone("zz"), "Done");
    // A language name with path parts finds no table and gives the English default.
    EXPECT_EQ(Multilingua::kDone("../fr"), "Done");
    EXPECT_TRUE(LocalizedText::availableLanguages().contains("fr"));
    LocalizedText::setCurrentLanguage("fr");
    EXPECT_EQ(Version::kLanguageCode(), "FR");
    EXPECT_EQ(LocalizedText::currentLanguage(), "fr");
}

TEST(Placeholders, OnePassFirstOccurrenceOnlyValuesNeverRescanned) {
    struct Case {
        QString text;
        QStringList values;
        QString expected;
    };
    // The text is scanned once and inserted values are not read again: in the version case the %2
    // inside the first value stays, while the one in the text becomes 3.4.8. A repeated number is
    // filled only the first time, and numbers without a value, %0 and a lone % stay as they are.
    const QList<Case> cases = {
        {"no placeholder", {"x"}, "no placeholder"},
        {"%1 Help", {"Harvelon"}, "Harvelon Help"},
        {"%1 and %1", {"A"}, "A and %1"},
        {"Version %1, you use %2.", {"9.9.9 %2", "3.4.8"}, "Version 9.9.9 %2, you use 3.4.8."},
        {"%2 before %1", {"one", "two"}, "two before one"},
        {"%1 then %2", {"only"}, "only then %2"},
        {"value %1", {"%1"}, "value %1"},
        {"100%", {"x"}, "100%"},
        {"%", {}, "%"},
        {"%0 stays", {"x"}, "%0 stays"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalizedText::fillPlaceholders(c.text, c.values), c.expected) << c.text.toStdString();
}

TEST(Placeholders, BareTokenAndGroupedCounts) {
    const QString done = kErrors::kStatus_DownloadComplete();
    EXPECT_EQ(LocalizedText::replaceFirst(done, "%", "12"), "Web site download complete. 12 file(s) dumped!");
    // The first % is replaced wherever it stands, even one that means per cent.
    EXPECT_EQ(LocalizedText::replaceFirst("50% of %", "%", "x"), "50x of %");
    EXPECT_EQ(LocalizedText::replaceFirst("none", "%", "x"), "none");

    const QString sep =
        QLocale::system().groupSeparator().isEmpty() ? "," : QLocale::system().groupSeparator();
    // The expected separator comes from the system locale, with a comma where the locale has none,
    // so the checks hold on differently set up machines.
    EXPECT_EQ(LocalizedText::groupedNumber(0), "0");
    EXPECT_EQ(LocalizedText::groupedNumber(999), "999");
    EXPECT_EQ(LocalizedText::groupedNumber(1000), "1" + sep + "000");
    // Groups of three are counted from the right, so the leading group may be shorter: 1, 234,
    // 567.
    EXPECT_EQ(LocalizedText::groupedNumber(1234567), "1" + sep + "234" + sep + "567");
    // The sign is not counted as a digit; otherwise six digits would get a separator right after
    // the minus.
    EXPECT_EQ(LocalizedText::groupedNumber(-123456), "-123" + sep + "456");
}

} // namespace
