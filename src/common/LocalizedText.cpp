/*
 * Finds the text of a key by settling on a language, then on one table for it, and falling back to
 * the English default. All state sits in one State behind one mutex: the public functions that use
 * it take the lock, and the helpers above them expect it held. The system's language is worked out
 * on first need and kept, so whatever changes the set of tables must reset it. The placeholder and
 * number functions at the end use none of this state.
 */
#include "common/LocalizedText.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>

#include <optional>

namespace LocalizedText {
namespace {

struct State {
    // Not recursive, so code holding it must call the Locked helpers and not the public functions.
    // It also protects the table pointers the helpers return, which point into the hashes below.
    QMutex mutex;
    QHash<QString, QHash<QString, QString>> installed;                    // in-memory tables by language
    QHash<QString, std::optional<QHash<QString, QString>>> resourceCache; // read resources (nullopt: none)
    // Unset means follow the system; set but empty means English was chosen.
    std::optional<QString> currentOverride;
    std::optional<QString> currentFromSystem;
    QString folder = QStringLiteral(":/translations");
};

State& state() {
    static State s;
    return s;
}

// Turns "pt-BR" into "pt_BR", the form used as table key and file name. Case is kept, and table
// lookups are case-sensitive.
QString normalizedName(QString language) {
    language.replace(QLatin1Char('-'), QLatin1Char('_'));
    return language.trimmed();
}

bool isEnglish(const QString& language) {
    return language.isEmpty() || language.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0 ||
           language.startsWith(QLatin1String("en_"), Qt::CaseInsensitive);
}

// Resource tables are read once; they never change while the program runs.
const QHash<QString, QString>* resourceTable(State& s, const QString& language) {
    // A missing file is cached too, as nullopt, so it is not tried again until the folder changes.
    auto it = s.resourceCache.find(language);
    if (it == s.resourceCache.end()) {
        std::optional<QHash<QString, QString>> table;
        // A language name is a file name in the folder, never a way out of it.
        const bool plainName = !language.contains(QLatin1Char('/')) &&
                               !language.contains(QLatin1Char('\\')) &&
                               !language.startsWith(QLatin1Char('.'));
        QFile f(plainName ? QDir(s.folder).filePath(language + QStringLiteral(".json")) : QString());
        if (plainName && f.open(QIODevice::ReadOnly)) {
            const QJsonObject obj = QJsonDocument::fromJson(f.readAll()).object();
            QHash<QString, QString> texts;
            // Values that are not strings are left out, so their keys fall back to English.
            for (auto v = obj.begin(); v != obj.end(); ++v)
                if (v.value().isString()) texts.insert(v.key(), v.value().toString());
            table = std::move(texts);
        }
        it = s.resourceCache.insert(language, std::move(table));
    }
    return it->has_value() ? &**it : nullptr;
}

const QHash<QString, QString>* tableLocked(State& s, const QString& language) {
    if (language.isEmpty()) return nullptr;
    auto inst = s.installed.constFind(language);
    if (inst != s.installed.constEnd()) return &*inst;
    return resourceTable(s, language);
}

// The exact table, or the one of the bare language ("pt" for "pt_BR").
const QHash<QString, QString>* tableForLocked(State& s, const QString& language) {
    if (const auto* t = tableLocked(s, language)) return t;
    const int sep = language.indexOf(QLatin1Char('_'));
    return sep > 0 ? tableLocked(s, language.left(sep)) : nullptr;
}

// English ends the search even when a later language has a table. With only a "fr" table, "de-DE",
// "fr-CA" gives "fr", while "de-DE", "en-US", "fr-CA" gives the empty name.
QString systemLanguageLocked(State& s) {
    for (const QString& ui : QLocale::system().uiLanguages()) {
        const QString name = normalizedName(ui);
        if (isEnglish(name)) return {};
        if (tableLocked(s, name)) return name;
        const int sep = name.indexOf(QLatin1Char('_'));
        if (sep > 0 && tableLocked(s, name.left(sep))) return name.left(sep);
    }
    return {};
}

QString currentLocked(State& s) {
    if (s.currentOverride) return *s.currentOverride;
    if (!s.currentFromSystem) s.currentFromSystem = systemLanguageLocked(s);
    return *s.currentFromSystem;
}

} // namespace

QString lookup(const QString& key, const QString& englishDefault, const QString& language) {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    QString lang = normalizedName(language);
    if (lang.isEmpty()) lang = currentLocked(s);
    // English never reaches the tables, so a table installed under "en" has no effect on lookups.
    if (isEnglish(lang)) return englishDefault;
    if (const auto* table = tableForLocked(s, lang)) {
        auto it = table->constFind(key);
        // Only one table is asked: a key missing from an existing "pt_BR" table goes to the
        // English default and is not looked for in "pt".
        if (it != table->constEnd()) return *it;
    }
    return englishDefault;
}

QString currentLanguage() {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    return currentLocked(s);
}

void setCurrentLanguage(const QString& language) {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    const QString lang = normalizedName(language);
    s.currentOverride = isEnglish(lang) ? QString() : lang;
}

void resetCurrentLanguage() {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    s.currentOverride.reset();
    s.currentFromSystem.reset();
}

void installTranslation(const QString& language, const QHash<QString, QString>& texts) {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    s.installed.insert(normalizedName(language), texts);
    // The new table may belong to a system language that was passed over before, so the choice
    // must be made again.
    s.currentFromSystem.reset();
}

void removeTranslation(const QString& language) {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    s.installed.remove(normalizedName(language));
    s.currentFromSystem.reset();
}

QStringList availableLanguages() {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    QStringList names = s.installed.keys();
    const QStringList files = QDir(s.folder).entryList({QStringLiteral("*.json")});
    for (const QString& f : files) {
        const QString name = f.chopped(5);
        if (!names.contains(name)) names.append(name);
    }
    names.sort();
    return names;
}

void setTranslationFolder(const QString& folder) {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    s.folder = folder;
    // Only tables read from files are dropped; installed tables and an override stay.
    s.resourceCache.clear();
    s.currentFromSystem.reset();
}

QString fillPlaceholders(const QString& text, const QStringList& values) {
    // A placeholder has a single digit, so values past the ninth are ignored and "%10" is read as
    // "%1" followed by "0".
    const qsizetype count = qMin<qsizetype>(values.size(), 9);
    bool used[9] = {};
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%') && i + 1 < text.size()) {
            const int n = text.at(i + 1).digitValue();
            // With the values "3" and "%1", the text "%1 of %2, %1" becomes "3 of %1, %1": the
            // inserted "%1" is not scanned, and the last one stays because its value is used up.
            if (n >= 1 && n <= count && !used[n - 1]) {
                used[n - 1] = true;
                out += values.at(n - 1);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString replaceFirst(const QString& text, const QString& token, const QString& value) {
    // An empty token would be found at index 0 and put the value in front of the text.
    if (token.isEmpty()) return text;
    const qsizetype at = text.indexOf(token);
    if (at < 0) return text;
    QString out = text;
    out.replace(at, token.size(), value);
    return out;
}

QString groupedNumber(qint64 value) {
    // Groups of three whatever the locale's own grouping habits; only the separator follows the locale.
    QString sep = QLocale::system().groupSeparator();
    if (sep.isEmpty()) sep = QStringLiteral(",");
    const bool negative = value < 0;
    QString digits = QString::number(value);
    // The sign is removed from the text, not by negating the value, which would overflow for the
    // smallest qint64.
    if (negative) digits.remove(0, 1);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes where the digits left are a multiple of three: 1234567 gets one before
        // index 1 (six left) and index 4 (three left).
        if (i > 0 && (digits.size() - i) % 3 == 0) out += sep;
        out += digits.at(i);
    }
    return negative ? QLatin1Char('-') + out : out;
}

} // namespace LocalizedText
