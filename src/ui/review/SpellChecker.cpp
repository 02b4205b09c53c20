// Only the review box checks spelling, and the review window is rarely open, so the executable does not
// record the spelling library as one it needs: these entry points are looked up when the first dictionary
// is loaded. Without the library there is no dictionary, and the box is a plain text box.
#include <hunspell.h>

#include "ui/review/SpellChecker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cctype>
#include <cstdlib>
#include <mutex>

#include <dlfcn.h>

#ifndef HV_HUNSPELL_SONAME
#define HV_HUNSPELL_SONAME "libhunspell-1.7.so.0"
#endif

struct SpellChecker::Library {
    bool whole = false;
    decltype(&::Hunspell_create) create = nullptr;
    decltype(&::Hunspell_destroy) destroy = nullptr;
    decltype(&::Hunspell_spell) spell = nullptr;
    decltype(&::Hunspell_get_dic_encoding) encoding = nullptr;
    decltype(&::Hunspell_suggest) suggest = nullptr;
    decltype(&::Hunspell_free_list) freeList = nullptr;
};

namespace {

template <typename F> bool resolve(void* library, F& slot, const char* name) {
    slot = reinterpret_cast<F>(dlsym(library, name));
    return slot != nullptr;
}

bool hasDictionary(const QString& base) {
    return QFileInfo(base + QStringLiteral(".aff")).isFile() &&
           QFileInfo(base + QStringLiteral(".dic")).isFile();
}

// The dictionary of a language in folder: its own ("de"), else the first of its regions ("de_AT").
QString languageDictionary(const QDir& folder, const QString& language) {
    const QString own = folder.filePath(language);
    if (hasDictionary(own)) return own;
    const QStringList regions =
        folder.entryList({language + QStringLiteral("_*.dic")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& file : regions) {
        const QString base = folder.filePath(file.chopped(4));
        if (hasDictionary(base)) return base;
    }
    return {};
}

bool isApostrophe(QChar c) {
    return c == u'\'' || c == QChar(0x2019);
}

bool isWordCharacter(QChar c) {
    return c.isLetter() || c.isMark() || isApostrophe(c);
}

// Whether a run of text between blanks is writing, as opposed to a number, an address, a file name or
// code: no digits, underscores, "@", slashes, and no dot or colon with more of the run after it.
bool isPlainWriting(QStringView token) {
    for (qsizetype i = 0; i < token.size(); ++i) {
        const QChar c = token[i];
        if (c.isDigit() || c == u'_' || c == u'@' || c == u'/' || c == u'\\') return false;
        if ((c == u'.' || c == u':') && i + 1 < token.size() && token[i + 1].isLetterOrNumber()) return false;
    }
    return true;
}

// The scripts of the letters a dictionary's affix file names in its TRY line (the letters its words are
// made of); empty when it has none.
QList<QChar::Script> scriptsOf(const QString& affixFile, const QString& encoding) {
    QFile file(affixFile);
    if (!file.open(QIODevice::ReadOnly)) return {};
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.startsWith("TRY") || line.size() < 5 || !std::isspace(static_cast<unsigned char>(line[3])))
            continue;
        QStringDecoder decoder(encoding.toLatin1().constData());
        const QString letters = decoder.decode(line.mid(4).trimmed());
        QList<QChar::Script> scripts;
        for (const QChar c : letters)
            if (c.isLetter() && !scripts.contains(c.script())) scripts.append(c.script());
        return scripts;
    }
    return {};
}

} // namespace

SpellChecker::SpellChecker(const Library& library, Hunhandle* handle, const QString& encoding)
    : m_library(library), m_handle(handle), m_encoding(encoding) {}

SpellChecker::~SpellChecker() {
    m_library.destroy(m_handle);
}

QString SpellChecker::SystemFolder() {
    return QStringLiteral("/usr/share/hunspell");
}

QString SpellChecker::DictionaryFor(const QString& localeName, const QString& folder) {
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) return {};
    // "de_DE.UTF-8@euro" and "de-DE" name the same dictionary as "de_DE".
    QString name = localeName.section(u'.', 0, 0).section(u'@', 0, 0);
    name.replace(u'-', u'_');
    if (!name.isEmpty() && !name.contains(u'/') && hasDictionary(dir.filePath(name)))
        return dir.filePath(name);
    const QString language = name.section(u'_', 0, 0).toLower();
    if (!language.isEmpty() && language != QLatin1String("c") && language != QLatin1String("posix") &&
        !language.contains(u'/')) {
        const QString found = languageDictionary(dir, language);
        if (!found.isEmpty()) return found;
    }
    const QString american = dir.filePath(QStringLiteral("en_US"));
    if (hasDictionary(american)) return american;
    return languageDictionary(dir, QStringLiteral("en"));
}

std::unique_ptr<SpellChecker> SpellChecker::Load(const QString& path) {
    // Opened on the first load and kept to the end of the process; never destroyed, since a dictionary
    // may outlive every other static object.
    static Library& library = *new Library;
    static std::once_flag opened;
    // Tests see the box without the library.
    const char* absent = std::getenv("HARVELON_TEST_NO_HUNSPELL");
    if (absent && *absent) return nullptr;
    std::call_once(opened, [] {
        void* handle = dlopen(HV_HUNSPELL_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        library.whole = resolve(handle, library.create, "Hunspell_create") &&
                        resolve(handle, library.destroy, "Hunspell_destroy") &&
                        resolve(handle, library.spell, "Hunspell_spell") &&
                        resolve(handle, library.encoding, "Hunspell_get_dic_encoding") &&
                        resolve(handle, library.suggest, "Hunspell_suggest") &&
                        resolve(handle, library.freeList, "Hunspell_free_list");
    });
    if (!library.whole || path.isEmpty() || !hasDictionary(path)) return nullptr;

    Hunhandle* handle = library.create(QFile::encodeName(path + QStringLiteral(".aff")).constData(),
                                       QFile::encodeName(path + QStringLiteral(".dic")).constData());
    if (!handle) return nullptr;
    const char* named = library.encoding(handle);
    const QString encoding = named && *named ? QString::fromLatin1(named) : QStringLiteral("ISO8859-1");
    // A character set the conversions do not know would check every word wrongly: no dictionary then.
    if (!QStringEncoder(encoding.toLatin1().constData()).isValid()) {
        library.destroy(handle);
        return nullptr;
    }
    auto checker = std::unique_ptr<SpellChecker>(new SpellChecker(library, handle, encoding));
    checker->m_scripts = scriptsOf(path + QStringLiteral(".aff"), encoding);
    return checker;
}

QList<SpellChecker::Word> SpellChecker::WordsOf(QStringView text) {
    QList<Word> words;
    const qsizetype size = text.size();
    qsizetype at = 0;
    while (at < size) {
        // One run of text between blanks at a time.
        while (at < size && text[at].isSpace())
            ++at;
        const qsizetype tokenStart = at;
        while (at < size && !text[at].isSpace())
            ++at;
        const QStringView token = text.sliced(tokenStart, at - tokenStart);
        if (!isPlainWriting(token)) continue;
        // Its words: letters, with apostrophes between them.
        qsizetype i = 0;
        while (i < token.size()) {
            if (!token[i].isLetter()) {
                ++i;
                continue;
            }
            const qsizetype first = i;
            qsizetype last = i;
            while (i < token.size() && isWordCharacter(token[i])) {
                if (!isApostrophe(token[i])) last = i;
                ++i;
            }
            words.append(Word{tokenStart + first, last + 1 - first});
        }
    }
    return words;
}

bool SpellChecker::encode(const QString& word, QByteArray& out) const {
    QStringEncoder encoder(m_encoding.toLatin1().constData());
    out = encoder.encode(word);
    return !encoder.hasError() && !out.isEmpty();
}

bool SpellChecker::IsCorrect(const QString& word) const {
    // A word in another script than the dictionary's (Japanese beside English) is not its business.
    if (!m_scripts.isEmpty())
        for (const QChar c : word)
            if (c.isLetter() && !m_scripts.contains(c.script())) return true;
    QByteArray encoded;
    if (!encode(word, encoded)) return true;
    return m_library.spell(m_handle, encoded.constData()) != 0;
}

QStringList SpellChecker::Suggestions(const QString& word) const {
    QByteArray encoded;
    if (!encode(word, encoded)) return {};
    char** list = nullptr;
    const int count = m_library.suggest(m_handle, &list, encoded.constData());
    QStringList out;
    QStringDecoder decoder(m_encoding.toLatin1().constData());
    for (int i = 0; i < count; ++i)
        out.append(decoder.decode(QByteArrayView(list[i])));
    if (list) m_library.freeList(m_handle, &list, count);
    return out;
}
