#pragma once
// The spelling dictionary of the review box: which installed dictionary fits the user's language, the
// words of a line worth checking, and the questions a dictionary answers (is this word right, what could
// it be). The spelling library is opened the first time a dictionary is loaded, never at start-up;
// without it, or without a dictionary, there is nothing to load and the box stays a plain text box.

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

struct Hunhandle;

class SpellChecker {
public:
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    // Where the system's dictionaries are installed.
    static QString SystemFolder();

    // The dictionary in folder for a locale name ("de_DE", "pt_BR", "C"): that exact one, then the
    // language's own ("de"), then any of the language ("de_AT"); failing all, English in the same order
    // (en_US first). Answers the path without its extension, of a pair of ".aff" and ".dic" files that
    // both exist; empty when there is none.
    static QString DictionaryFor(const QString& localeName, const QString& folder);

    // Loads the dictionary at path (without extension). Nothing when the library or either file cannot be
    // opened, or the dictionary's character set is unknown. Takes a while for a large dictionary: the
    // caller runs it away from the window's thread.
    static std::unique_ptr<SpellChecker> Load(const QString& path);

    // A word of a line: where it starts and how many UTF-16 units it takes.
    struct Word {
        qsizetype start = 0;
        qsizetype length = 0;
        bool operator==(const Word&) const = default;
    };
    // The words of text a dictionary is asked about: letters, with apostrophes inside them ("don't").
    // A run between blanks that holds digits, underscores, "@", slashes, or a dot or colon inside it
    // (numbers, addresses, file names, code) is left alone.
    static QList<Word> WordsOf(QStringView text);

    // Whether the dictionary knows word. A word the dictionary's character set cannot hold, or with
    // letters of a script its own words do not use, counts as right: there is nothing to say about it.
    bool IsCorrect(const QString& word) const;
    // What word may have been meant, best first; empty when the dictionary has no idea.
    QStringList Suggestions(const QString& word) const;

private:
    struct Library;
    SpellChecker(const Library& library, Hunhandle* handle, const QString& encoding);
    // The word in the dictionary's character set; false when that set cannot hold it.
    bool encode(const QString& word, QByteArray& out) const;

    const Library& m_library;
    Hunhandle* m_handle;
    QString m_encoding;
    QList<QChar::Script> m_scripts; // of the dictionary's letters; empty: any
};
