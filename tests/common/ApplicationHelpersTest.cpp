/*
 * Checks small functions that describe the program and its system: version texts, dates and system
 * versions as numbers, a requirement flag, and the token that keeps a process activity alive. Most
 * tests run a table of inputs against expected results. Where the answer depends on the machine, a
 * test puts in its own source, override or process object, and takes it out again at the end
 * because the replacement outlasts the test.
 */
#include "common/Failures.h"
#include "common/qvToolbox.h"

#include <gtest/gtest.h>

using namespace qvToolbox;

namespace {

TEST(LongVersion, ComponentsAppearOnlyWhenTheyCarrySomething) {
    struct Case {
        int major, minor, bug, stage, nonRelease;
        QString code, expected;
    };
    // A bug number of 0, a non-release number of 0 and an empty code each drop their part along
    // with its punctuation. The stage adds one letter, none for final or for 5: 1, 0, 2 in
    // development with 7 becomes 1.0.2, then d, then (7) after a blank.
    const QList<Case> cases = {
        {3, 4, 8, kStageFinal, 18, "US", "3.4.8-US (18)"}, {2, 1, 0, kStageBeta, 0, "", "2.1b"},
        {3, 4, 0, kStageFinal, 0, "JP", "3.4-JP"},         {1, 0, 2, kStageDevelopment, 7, "", "1.0.2d (7)"},
        {1, 10, 3, kStageAlpha, 0, "FR", "1.10.3a-FR"},    {5, 0, 1, 5, 0, "", "5.0.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Application_GetLongVersion(c.major, c.minor, c.bug, c.stage, c.nonRelease, c.code),
                  c.expected);
    EXPECT_EQ(Application_GetLongVersion(), "3.4.8-US (18)");
    EXPECT_EQ(Application_ShortVersion(), "3.4.8");
    EXPECT_EQ(Application_StageNumber("beta"), kStageBeta);
    EXPECT_EQ(Application_StageNumber("final"), kStageFinal);
}

TEST(DateNumber, YearMonthDayAsOneNumber) {
    // Year times 10000 plus month times 100 plus day: 20240000 + 100 + 5. The time of day plays no
    // part.
    EXPECT_EQ(Date_ConvertToNumber(QDateTime(QDate(2024, 1, 5), QTime(23, 59))), 20240105);
    EXPECT_EQ(Date_ConvertToNumber(QDate(1999, 12, 31)), 19991231);
    // The year is not padded, so a year below 1000 gives a shorter number.
    EXPECT_EQ(Date_ConvertToNumber(QDate(999, 12, 31)), 9991231);
    // An invalid date has no number and throws instead of returning 0.
    EXPECT_THROW(Date_ConvertToNumber(QDateTime()), NilObjectException);
}

TEST(OSVersion, TwoDigitsPerPart) {
    // Each part after the first takes two digits: 10, 15, 7 gives 100000 + 1500 + 7. Missing parts
    // count as 0, so 12 alone gives 120000.
    const QList<std::pair<QVersionNumber, qint64>> cases = {{QVersionNumber(10, 15, 7), 101507},
                                                            {QVersionNumber(14, 2, 1), 140201},
                                                            {QVersionNumber(12), 120000},
                                                            {QVersionNumber(), 0}};
    for (const auto& [version, expected] : cases) {
        // The init capture copies the version, so the installed source does not depend on the loop
        // variable.
        setOSVersionSource([v = version] { return v; });
        EXPECT_EQ(System_GetOSVersionInt(), expected);
    }
    // An empty source brings back the system's own version, which differs by machine, so only its
    // lower bound is checked.
    setOSVersionSource({});
    EXPECT_GE(System_GetOSVersionInt(), 0);
}

TEST(Requirement, MetOnThisSystemAndOverridable) {
    EXPECT_TRUE(System_RequirementMet());
    EXPECT_FALSE(System_RequirementName().isEmpty());
    setRequirementOverride(false);
    EXPECT_FALSE(System_RequirementMet());
    // An empty optional removes the override, which is different from overriding with true.
    setRequirementOverride(std::nullopt);
    EXPECT_TRUE(System_RequirementMet());
}

class RecordingProcessInfo : public ProcessInfo {
public:
    struct Activity : ProcessActivity {};
    ProcessActivityToken beginActivity(quint64 options, const QString& reason, const FailureLog&) override {
        calls.append({options, reason});
        auto token = std::make_shared<Activity>();
        begun.append(token);
        return token;
    }
    QList<std::pair<quint64, QString>> calls;
    // Weak pointers show whether the caller still holds a token without keeping the activity alive
    // themselves.
    QList<std::weak_ptr<ProcessActivity>> begun;
};

TEST(Activity, BeginKeepsOnlyTheNewestAndEndReleasesIt) {
    RecordingProcessInfo fake;
    ProcessInfo::setProcessInfo(&fake);
    ProcessActivityToken activity;
    ProcessInfo* info = nullptr;

    // The flag tells whether napping is allowed: true ends the activity, false begins one. A null
    // info is filled in with the current process object on the way.
    Application_SetAppNapStatus(true, activity, info); // ending with nothing held
    EXPECT_EQ(activity, nullptr);
    EXPECT_EQ(info, &fake);
    EXPECT_TRUE(fake.calls.isEmpty());

    Application_SetAppNapStatus(false, activity, info);
    // Beginning again without an end puts the second token in place of the first, which drops the
    // last reference to the first.
    Application_SetAppNapStatus(false, activity, info);
    ASSERT_EQ(fake.calls.size(), 2);
    EXPECT_EQ(fake.calls[0].first, 0xFFFFFFu);
    EXPECT_EQ(fake.calls[0].second, "User-requested action initiated");
    EXPECT_TRUE(fake.begun[0].expired());
    EXPECT_EQ(fake.begun[1].lock(), activity);

    Application_SetAppNapStatus(true, activity, info);
    EXPECT_EQ(activity, nullptr);
    EXPECT_TRUE(fake.begun[1].expired());
    // fake is a local object, so it must be unregistered before the test returns.
    ProcessInfo::setProcessInfo(nullptr);

    // The process's own object works without any system service.
    info = nullptr;
    // With info cleared, this call has to look up the process object anew instead of using the
    // pointer to fake.
    Application_SetAppNapStatus(false, activity, info);
    EXPECT_NE(info, nullptr);
    EXPECT_NE(activity, nullptr);
    Application_SetAppNapStatus(true, activity, info);
    EXPECT_EQ(activity, nullptr);
}

} // namespace
