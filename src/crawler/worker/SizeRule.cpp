/*
 * Turns up to two size rules from the settings into byte limits and tests lengths against them.
 * The constructor packs the rules that are on at the front of m_rules, so the other methods walk
 * just the first m_count entries. A full length must meet them all, and the first one broken gives
 * the note. A partial length fails only where further bytes could not help.
 */
#include "crawler/worker/SizeRule.h"

#include "common/Texts.h"
#include "crawler/worker/CrawlSettings.h"

#include <limits>

namespace {

qint64 unitFactor(qint64 unit) {
    switch (unit) {
    case 1:
        return 1024;
    case 2:
        return 1048576;
    default:
        return 1;
    }
}

QString bracketed(const QString& text) {
    return QStringLiteral("[") + text + QStringLiteral("]");
}

// A size and a unit from a hand-edited settings file must not overflow into a small limit.
qint64 limitOf(qint64 size, qint64 unit) {
    const qint64 factor = unitFactor(unit);
    // Dividing the extreme keeps the test itself from overflowing: with unit 2, a size of
    // 8796093022208 is above max / 1048576 = 8796093022207, so the limit becomes the maximum.
    if (size > std::numeric_limits<qint64>::max() / factor) return std::numeric_limits<qint64>::max();
    if (size < std::numeric_limits<qint64>::min() / factor) return std::numeric_limits<qint64>::min();
    return size * factor;
}

} // namespace

SizeRules::SizeRules(const CrawlSettings& s) {
    if (s.Prefs_FileSize1 == 1)
        m_rules[size_t(m_count++)] = {s.Prefs_FileSize1Rule,
                                      limitOf(s.Prefs_FileSize1Size, s.Prefs_FileSize1Unit)};
    if (s.Prefs_FileSize2 == 1)
        m_rules[size_t(m_count++)] = {s.Prefs_FileSize2Rule,
                                      limitOf(s.Prefs_FileSize2Size, s.Prefs_FileSize2Unit)};
}

SizeRules::Verdict SizeRules::judge(const Rule& r, qint64 bytes) {
    switch (r.comparison) {
    case 0:
        if (bytes < r.limit) return {};
        return {false, bracketed(Multilingua::kTooBig())};
    case 1:
        if (bytes <= r.limit) return {};
        return {false, bracketed(Multilingua::kTooBig())};
    case 2:
        if (bytes > r.limit) return {};
        return {false, bracketed(Multilingua::kTooSmall())};
    case 3:
        if (bytes >= r.limit) return {};
        return {false, bracketed(Multilingua::kTooSmall())};
    case 4:
        if (bytes == r.limit) return {};
        return {false, bracketed(Multilingua::kSize() + QStringLiteral(" <>"))};
    case 5:
        if (bytes != r.limit) return {};
        return {false, bracketed(Multilingua::kSize() + QStringLiteral(" ="))};
    default:
        // An unknown comparison fails every size, with an empty note.
        return {false, QString()};
    }
}

SizeRules::Verdict SizeRules::verdict(qint64 bytes) const {
    for (int i = 0; i < m_count; ++i) {
        Verdict v = judge(m_rules[size_t(i)], bytes);
        if (!v.pass) return v;
    }
    return {};
}

SizeRules::Verdict SizeRules::verdictSoFar(qint64 bytes) const {
    for (int i = 0; i < m_count; ++i) {
        const Rule& r = m_rules[size_t(i)];
        switch (r.comparison) {
        // With a limit of 100, comparison 0 fails from 100 bytes on, 1 and 4 from 101.
        case 0:
        case 1:
        case 4:
            // Past an upper bound a body only grows: it fails now as it would at its end.
            if (bytes > r.limit || (r.comparison == 0 && bytes == r.limit)) return judge(r, bytes);
            continue;
        case 2:
        case 3:
        case 5:
            continue; // needs the whole length
        default:
            return judge(r, bytes);
        }
    }
    return {};
}

// The lowest upper bound wins: comparison 0 with limit 1024 allows 1023, and comparison 1 with
// limit 500 beside it brings the answer to 500.
qint64 SizeRules::most() const {
    qint64 most = -1;
    for (int i = 0; i < m_count; ++i) {
        const Rule& r = m_rules[size_t(i)];
        qint64 bound = -1;
        if (r.comparison == 1 || r.comparison == 4)
            bound = r.limit;
        else if (r.comparison == 0)
            bound = r.limit == std::numeric_limits<qint64>::min() ? r.limit : r.limit - 1;
        else
            continue;
        // A negative limit counts as 0, because -1 means no bound.
        bound = qMax<qint64>(0, bound);
        most = most < 0 ? bound : qMin(most, bound);
    }
    return most;
}
