/*
 * Formats version numbers and dates, reports the system's version and requirement, and keeps the
 * machine awake while work runs. Application_SetAppNapStatus asks the current ProcessInfo for an
 * activity, and the default one returns a token that owns a sleep lock, so the lock lives as long
 * as the token. The system version, the requirement answer and the ProcessInfo each have a
 * process-wide override slot, looked at on every call before the real source.
 */
#include "common/qvToolbox.h"

#include "common/SleepLock.h"
#include "common/texts/Version.h"
#include "core/AppVersion.h"

#include <QOperatingSystemVersion>
#include <QSet>
#include <QSysInfo>

namespace qvToolbox {
namespace {

// Empty means that the real system version is used.
std::function<QVersionNumber()>& osVersionSource() {
    static std::function<QVersionNumber()> s;
    return s;
}

std::optional<bool>& requirementOverride() {
    static std::optional<bool> o;
    return o;
}

ProcessInfo*& processInfoOverride() {
    static ProcessInfo* p = nullptr;
    return p;
}

QVersionNumber systemVersion() {
    // A minor or micro part that the system does not know comes as a negative number, hence the
    // clamping to 0.
    const QOperatingSystemVersion os = QOperatingSystemVersion::current();
    if (os.type() != QOperatingSystemVersion::Unknown && os.majorVersion() >= 0)
        return QVersionNumber(os.majorVersion(), qMax(0, os.minorVersion()), qMax(0, os.microVersion()));
    // Elsewhere the distribution's own version ("12", "22.04") is the nearest answer.
    return QVersionNumber::fromString(QSysInfo::productVersion());
}

// Pads but never cuts: 7 gives "07", while 101 stays "101".
QString twoDigits(qint64 v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// This system throttles no process; what the activity has to hold here is a lock against idle sleep.
class SleepGuardActivity : public ProcessActivity {
public:
    // Destroyed with the activity, so dropping the last token also drops the lock.
    std::unique_ptr<SleepLock> lock;
};

class SleepGuardProcessInfo : public ProcessInfo {
public:
    ProcessActivityToken beginActivity(quint64 options, const QString& reason,
                                       const FailureLog& log) override {
        Q_UNUSED(options)
        auto activity = std::make_shared<SleepGuardActivity>();
        // The callback holds its own copy of log, so it does not depend on the caller's object.
        // The activity is returned whether or not a lock was obtained.
        activity->lock =
            SleepLocks::service().take(QStringLiteral("idle:sleep"), QStringLiteral("Harvelon"), reason,
                                       [log](const QString& why) { reportNoLock(log, why); });
        return activity;
    }

private:
    // A machine without the service says so once; every crawl would say the same.
    static void reportNoLock(const FailureLog& log, const QString& why) {
        // Shared by all activities of the process and keyed by the reason text, so a different
        // reason is still told. A reason is marked as told even when log is empty.
        static QSet<QString> told;
        if (told.contains(why)) return;
        told.insert(why);
        if (log)
            log(QStringLiteral("[qvToolbox] Application_SetAppNapStatus (method)"),
                QStringLiteral("No sleep lock, the crawl goes on: ") + why);
    }
};

} // namespace

// A bug number of 0 or less is left out, and a final or unknown stage adds no letter: 3, 5, 0,
// beta, 2 with no language code gives "3.5b (2)".
QString Application_GetLongVersion(int major, int minor, int bug, int stage, int nonRelease,
                                   const QString& languageCode) {
    QString text = QString::number(major) + QLatin1Char('.') + QString::number(minor);
    if (bug > 0) text += QLatin1Char('.') + QString::number(bug);
    switch (stage) {
    case kStageDevelopment:
        text += QLatin1Char('d');
        break;
    case kStageAlpha:
        text += QLatin1Char('a');
        break;
    case kStageBeta:
        text += QLatin1Char('b');
        break;
    default:
        break;
    }
    if (!languageCode.isEmpty()) text += QLatin1Char('-') + languageCode;
    if (nonRelease > 0) text += QStringLiteral(" (") + QString::number(nonRelease) + QLatin1Char(')');
    return text;
}

int Application_StageNumber(const QString& stageCode) {
    // The position in this array is the returned code, so the order must match the kStage
    // constants.
    static const char* const names[] = {"development", "alpha", "beta", "final"};
    for (int i = 0; i < 4; ++i)
        if (stageCode.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) return i;
    // An unknown code counts as final, so the long version shows no stage letter for it.
    return kStageFinal;
}

QString Application_GetLongVersion() {
    return Application_GetLongVersion(AppVersion::Major, AppVersion::Minor, AppVersion::Bug,
                                      Application_StageNumber(QString::fromLatin1(AppVersion::StageCode)),
                                      AppVersion::NonRelease, Version::kLanguageCode());
}

// Unlike the long version, this keeps a bug number of 0, as in "3.5.0".
QString Application_ShortVersion() {
    return QStringLiteral("%1.%2.%3").arg(AppVersion::Major).arg(AppVersion::Minor).arg(AppVersion::Bug);
}

// Month and day are padded so that each date part keeps its place: 7 March 2024 becomes "20240307"
// and then 20240307.
qint64 Date_ConvertToNumber(const QDate& date) {
    if (!date.isValid()) throw NilObjectException(QStringLiteral("no date"));
    const QString digits = QStringLiteral("%1%2%3")
                               .arg(date.year(), 4, 10, QLatin1Char('0'))
                               .arg(date.month(), 2, 10, QLatin1Char('0'))
                               .arg(date.day(), 2, 10, QLatin1Char('0'));
    return digits.toLongLong();
}

// Takes the calendar day in the value's own time zone, without converting to UTC first.
qint64 Date_ConvertToNumber(const QDateTime& date) {
    if (!date.isValid()) throw NilObjectException(QStringLiteral("no date"));
    return Date_ConvertToNumber(date.date());
}

qint64 System_GetOSVersionInt() {
    const QVersionNumber v = osVersionSource() ? osVersionSource()() : systemVersion();
    // A part the system does not give counts as 0.
    auto part = [&v](int i) { return qint64(qMax(0, v.segmentAt(i))); };
    // Joined as text and then parsed, so 22.04 gives "22", "04", "00" and 220400, and a leading
    // zero vanishes: 9.1 gives 90100. Results compare in version order only while each part stays
    // below 100.
    return (twoDigits(part(0)) + twoDigits(part(1)) + twoDigits(part(2))).toLongLong();
}

void setOSVersionSource(std::function<QVersionNumber()> source) {
    osVersionSource() = std::move(source);
}

QString System_RequirementName() {
#if defined(Q_OS_MACOS)
    // Must name the same version that System_RequirementMet compares with.
    return QStringLiteral("macOS 10.13");
#else
    return QStringLiteral("Linux");
#endif
}

bool System_RequirementMet() {
    if (requirementOverride()) return *requirementOverride();
#if defined(Q_OS_MACOS)
    return QOperatingSystemVersion::current() >= QOperatingSystemVersion::MacOSHighSierra;
#else
    return true;
#endif
}

void setRequirementOverride(std::optional<bool> met) {
    requirementOverride() = met;
}

// The default object is static, so the pointer stays valid for callers that keep it; a replacement
// must outlive its use.
ProcessInfo* ProcessInfo::processInfo() {
    static SleepGuardProcessInfo guard;
    return processInfoOverride() ? processInfoOverride() : &guard;
}

void ProcessInfo::setProcessInfo(ProcessInfo* info) {
    processInfoOverride() = info;
}

void Application_SetAppNapStatus(bool allowNap, ProcessActivityToken& activity, ProcessInfo*& info,
                                 const FailureLog& log) {
    info = ProcessInfo::processInfo();
    if (allowNap) {
        // Gives up this reference only; the activity goes on if another copy of the token is held
        // elsewhere.
        activity.reset();
        return;
    }
    // The new activity is begun before the old one is let go, so protection never lapses in between.
    activity = info->beginActivity(kActivityOptions, QString::fromLatin1(kActivityReason), log);
}

} // namespace qvToolbox
