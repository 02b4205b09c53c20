// The settings file: one line per value (key, TAB, value), the lists as repeated lines, rewritten whole
// by Prefs_Save and read once at start-up by Prefs_Load.

#include "settings/PrefsFile.h"

#include "common/Failures.h"
#include "settings/AppSettings.h"
#include "settings/Rot13Text.h"
#include "settings/SafeFile.h"
#include "settings/SettingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <limits>
#include <utility>

namespace {

// The tables below name the fields they fill.
using S = AppSettings;

const QString kSaveTag = QStringLiteral("[Main] SaveSettings (method)");
const QString kLoadTag = QStringLiteral("[Main] LoadSettings (method)");

const QString kMapKey = QStringLiteral("/Etx_Map_entry=");
const QString kHistoryKey = QStringLiteral("/URLHistory=");
const QString kSkipKey = QStringLiteral("/URLSkip=");
const QString kListKey = QStringLiteral("/URLList=");

enum class Kind {
    Integer,
    FileVersion,
    LaunchCount,
    Reviewed,
    ReviewTitle,
    ReviewText,
    Text,
    DownloadPath,
    Bandwidth,
    ProxyPassword,
};

struct SingleKey {
    const char* key;
    Kind kind;
    qint64 S::*number;
    QString S::*text;
    bool firstRun; // written into the file of a first run
};

constexpr qint64 S::*kNoNumber = nullptr;
constexpr QString S::*kNoText = nullptr;

// The single-value lines in the order they are written.
const SingleKey kSingleKeys[] = {
    {"FileVersion=", Kind::FileVersion, &S::Prefs_FileVersion, kNoText, true},
    {"LaunchCount=", Kind::LaunchCount, kNoNumber, kNoText, false},
    {"Reviewed=", Kind::Reviewed, kNoNumber, kNoText, false},
    {"Review_Title=", Kind::ReviewTitle, kNoNumber, kNoText, false},
    {"Review_Text=", Kind::ReviewText, kNoNumber, kNoText, false},
    {"CheckForUpdatesAtLaunch=", Kind::Integer, &S::Prefs_CheckForUpdatesAtLaunch, kNoText, true},
    {"LastUpdateCheckDate=", Kind::Integer, &S::Prefs_LastUpdateCheckDate, kNoText, true},
    {"WindowLeft=", Kind::Integer, &S::Prefs_Window_Left, kNoText, true},
    {"WindowTop=", Kind::Integer, &S::Prefs_Window_Top, kNoText, true},
    {"WindowHeight=", Kind::Integer, &S::Prefs_Window_Height, kNoText, true},
    {"WindowWidth=", Kind::Integer, &S::Prefs_Window_Width, kNoText, true},
    {"KnowledgeBaseWindow_Top=", Kind::Integer, &S::Prefs_KnowledgeBaseWindow_Top, kNoText, false},
    {"KnowledgeBaseWindow_Left=", Kind::Integer, &S::Prefs_KnowledgeBaseWindow_Left, kNoText, false},
    {"KnowledgeBaseWindow_Width=", Kind::Integer, &S::Prefs_KnowledgeBaseWindow_Width, kNoText, false},
    {"KnowledgeBaseWindow_Height=", Kind::Integer, &S::Prefs_KnowledgeBaseWindow_Height, kNoText, false},
    {"KnowledgeBaseWindow_Splitter_Top=", Kind::Integer, &S::Prefs_KnowledgeBaseWindow_Splitter_Top, kNoText,
     false},
    {"ListWindowLeft=", Kind::Integer, &S::Prefs_ListWindow_Left, kNoText, true},
    {"ListWindowTop=", Kind::Integer, &S::Prefs_ListWindow_Top, kNoText, true},
    {"ListWindowHeight=", Kind::Integer, &S::Prefs_ListWindow_Height, kNoText, true},
    {"ListWindowWidth=", Kind::Integer, &S::Prefs_ListWindow_Width, kNoText, true},
    {"ListWindowListColumnWidths=", Kind::Text, kNoNumber, &S::Prefs_ListWindow_ListColumnWidths, true},
    {"ListWindowListSortColumn=", Kind::Integer, &S::Prefs_ListWindow_ListSortColumn, kNoText, true},
    {"ListWindowListSortDirection=", Kind::Integer, &S::Prefs_ListWindow_ListSortDirection, kNoText, true},
    {"Deph_Level=", Kind::Integer, &S::Prefs_DephLevel, kNoText, true},
    {"Download_Path=", Kind::DownloadPath, kNoNumber, &S::Prefs_Download_Path, true},
    {"ExtractLinks=", Kind::Integer, &S::Prefs_ExtractLinks, kNoText, true},
    {"External_Links=", Kind::Integer, &S::Prefs_External_Links, kNoText, true},
    {"Re-link=", Kind::Integer, &S::Prefs_Relink, kNoText, true},
    {"Bandwidth=", Kind::Bandwidth, &S::Prefs_Bandwidth, kNoText, true},
    {"Deeper_URLs_Only=", Kind::Integer, &S::Prefs_OnlyDeeperURLs, kNoText, true},
    {"Connections=", Kind::Integer, &S::Prefs_Connections, kNoText, true},
    {"UserAgent=", Kind::Text, kNoNumber, &S::Prefs_UserAgent, true},
    {"TimeOut=", Kind::Integer, &S::Prefs_TimeOut, kNoText, true},
    {"UseProxy=", Kind::Integer, &S::Prefs_UseProxy, kNoText, true},
    {"ProxyServer=", Kind::Text, kNoNumber, &S::Prefs_ProxyServer, true},
    {"ProxyPort=", Kind::Integer, &S::Prefs_ProxyPort, kNoText, true},
    {"ProxyUserID=", Kind::Text, kNoNumber, &S::Prefs_ProxyUserID, true},
    {"ProxyPassword=", Kind::ProxyPassword, kNoNumber, kNoText, true},
    {"FileSize1=", Kind::Integer, &S::Prefs_FileSize1, kNoText, true},
    {"FileSize1Rule=", Kind::Integer, &S::Prefs_FileSize1Rule, kNoText, true},
    {"FileSize1Size=", Kind::Integer, &S::Prefs_FileSize1Size, kNoText, true},
    {"FileSize1Unit=", Kind::Integer, &S::Prefs_FileSize1Unit, kNoText, true},
    {"FileSize2=", Kind::Integer, &S::Prefs_FileSize2, kNoText, true},
    {"FileSize2Rule=", Kind::Integer, &S::Prefs_FileSize2Rule, kNoText, true},
    {"FileSize2Size=", Kind::Integer, &S::Prefs_FileSize2Size, kNoText, true},
    {"FileSize2Unit=", Kind::Integer, &S::Prefs_FileSize2Unit, kNoText, true},
    {"RebuildHierarchy=", Kind::Integer, &S::Prefs_RebuildHierarchy, kNoText, true},
    {"FileHandling=", Kind::Integer, &S::Prefs_FileHandling, kNoText, true},
    {"LogTransactions=", Kind::Integer, &S::Prefs_LogTransactions, kNoText, true},
    {"LogURLs=", Kind::Integer, &S::Prefs_LogURLs, kNoText, true},
    {"LogCookies=", Kind::Integer, &S::Prefs_LogCookies, kNoText, true},
    {"LogEmails=", Kind::Integer, &S::Prefs_LogEmails, kNoText, true},
    {"LogAllContents=", Kind::Integer, &S::Prefs_LogAllContents, kNoText, true},
    {"LogDebugInfo=", Kind::Integer, &S::Prefs_LogDebugInfo, kNoText, true},
};
static_assert(std::size(kSingleKeys) == 54);

QString toBase64(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toBase64());
}
QString fromBase64(const QString& field) {
    return QString::fromUtf8(QByteArray::fromBase64(field.toLatin1()));
}

// A cell of a list, empty where the grid has no such column.
QString cell(const TextGrid& grid, int row, int column) {
    return column <= grid.colBound() ? grid.at(row, column) : QString();
}

QString singleValue(const AppSettings& m, const SingleKey& k, bool firstRun) {
    switch (k.kind) {
    case Kind::Integer:
    case Kind::FileVersion:
    case Kind::Bandwidth:
        return QString::number(m.*k.number);
    case Kind::LaunchCount:
        return QString::number(qvReview::LaunchCount);
    case Kind::Reviewed:
        return qvReview::Reviewed ? QStringLiteral("1") : QStringLiteral("0");
    case Kind::ReviewTitle:
        return toBase64(qvReview::Review_Title);
    case Kind::ReviewText:
        return toBase64(qvReview::Review_Text);
    case Kind::Text:
        return PrefsFile::fieldText(m.*k.text);
    case Kind::DownloadPath:
        // A first run has no bookmark yet and writes the path alone.
        if (firstRun) return PrefsFile::fieldText(m.Prefs_Download_Path);
        return PrefsFile::fieldText(m.Prefs_Download_Path) + u'\t' + toBase64(m.Prefs_Download_Bookmark);
    case Kind::ProxyPassword:
        return {}; // the password lives in the credential store
    }
    return {};
}

void appendLine(QString& out, const QString& key, const QStringList& fields) {
    out += key;
    for (const QString& f : fields) {
        out += u'\t';
        out += f;
    }
    out += u'\n';
}

void appendGridLines(QString& out, const QString& key, const TextGrid& grid, int columns) {
    for (int r = 1; r <= grid.rowBound(); ++r) {
        QStringList fields;
        for (int c = 1; c <= columns; ++c)
            fields << PrefsFile::fieldText(cell(grid, r, c));
        appendLine(out, key, fields);
    }
}

// Splits at CR LF, CR or LF; the line ends are not part of the lines.
QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n') continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) lines << text.mid(start);
    return lines;
}

QString field(const QStringList& fields, int n) {
    return n <= fields.size() ? fields.at(n - 1) : QString();
}

void assignDefaults(AppSettings& m) {
    m.Prefs_FileVersion = 1;
    m.Prefs_CheckForUpdatesAtLaunch = -1;
    m.Prefs_LastUpdateCheckDate = 0;
    m.Prefs_DephLevel = 0;
    m.Prefs_Download_Path = QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/Downloads"));
    m.Prefs_ExtractLinks = 0;
    m.Prefs_External_Links = 0;
    m.Prefs_Relink = 1;
    m.Prefs_Bandwidth = 250;
    m.Prefs_OnlyDeeperURLs = 0;
    m.Prefs_Connections = 6;
    m.Prefs_UserAgent = QStringLiteral("Mozilla/3.0 (Macintosh; I; PPC)");
    m.Prefs_TimeOut = 10;
    m.Prefs_UseProxy = 0;
    m.Prefs_ProxyServer.clear();
    m.Prefs_ProxyPort = 0;
    m.Prefs_ProxyUserID.clear();
    m.Prefs_ProxyPassword.clear();
    m.Prefs_FileSize1 = 0;
    m.Prefs_FileSize1Rule = 3;
    m.Prefs_FileSize1Size = 200;
    m.Prefs_FileSize1Unit = 1;
    m.Prefs_FileSize2 = 0;
    m.Prefs_FileSize2Rule = 1;
    m.Prefs_FileSize2Size = 1;
    m.Prefs_FileSize2Unit = 2;
    m.Prefs_RebuildHierarchy = 1;
    m.Prefs_FileHandling = 1;
    m.Prefs_LogTransactions = 1;
    m.Prefs_LogURLs = 0;
    m.Prefs_LogCookies = 0;
    m.Prefs_LogEmails = 0;
    m.Prefs_LogAllContents = 0;
    m.Prefs_LogDebugInfo = 0;
    m.Prefs_HistoryMaximun = 25;
    m.Prefs_URL_Skip.redim(0, 3);
}

// The stored password is known now (or will never be, in this run): whoever waited for it goes on.
void settleProxyPassword(AppSettings& m) {
    m.Prefs_ProxyPasswordPending = false;
    for (auto& [context, then] : std::exchange(m.Prefs_ProxyPasswordWaiters, {}))
        if (context) then();
}

// Puts the password into the credential store (removing the item when it is empty). The value itself
// is never logged; a store that cannot be reached leaves the password in memory for this run only, and
// the user is told so the first time.
void storeProxyPassword(AppSettings& m, const QString& tag) {
    // A password the store has not given us, or could not give us in this run, is not ours to remove.
    if (m.Prefs_ProxyPassword.isEmpty() && (m.Prefs_ProxyPasswordUnread || m.Prefs_ProxyPasswordPending))
        return;
    // The store answers in order, so this write lands after the read; the read's answer is older news.
    settleProxyPassword(m);
    const bool keeping = !m.Prefs_ProxyPassword.isEmpty();
    auto done = [&m, tag, keeping](bool reached) {
        if (reached) {
            m.Prefs_ProxyPasswordUnread = false;
            return;
        }
        if (!keeping) return;
        m.Log_Exception(tag,
                        QStringLiteral("Credential store unavailable: the proxy password is kept for this "
                                       "session only"));
        if (m.Prefs_ProxyPasswordNotKeptTold) return;
        m.Prefs_ProxyPasswordNotKeptTold = true;
        SettingsStore::passwordNotKept();
    };
    CredentialStore& store = SettingsStore::credentials();
    if (keeping)
        store.store(m.Prefs_ProxyPassword, &m, done);
    else
        store.remove(&m, done);
}

// Asks the credential store for the password when the settings file held none. Start-up goes on at
// once; the password joins the settings when the store answers.
void fetchProxyPassword(AppSettings& m, const QString& tag) {
    m.Prefs_ProxyPasswordPending = true;
    SettingsStore::credentials().read(&m, [&m, tag](CredentialStore::Status status, const QString& password) {
        if (!m.Prefs_ProxyPasswordPending) return; // a password was saved meanwhile
        m.Prefs_ProxyPasswordUnread = status == CredentialStore::Status::Unavailable;
        const bool arrived = status == CredentialStore::Status::Found && m.Prefs_ProxyPassword.isEmpty();
        if (arrived) m.Prefs_ProxyPassword = password;
        if (m.Prefs_ProxyPasswordUnread && m.Prefs_UseProxy != 0)
            m.Log_Exception(
                tag, QStringLiteral("Credential store unavailable: the proxy password could not be read"));
        settleProxyPassword(m);
        // Idle windows take the password into their next crawl at once; a running crawl keeps what it
        // started with.
        if (arrived) Q_EMIT m.settingsChanged();
    });
}

// A settings file that did not read cleanly is rewritten at the next save from what could be read: the
// rest of it is kept beside it first, under a name of its own, and the error log says where.
void keepDamagedFile(AppSettings& m, const QString& path, const QString& damage) {
    const QString stem = path + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = stem;
    for (int n = 2; QFileInfo::exists(copy) || QFileInfo(copy).isSymLink(); ++n)
        copy = stem + u'-' + QString::number(n);
    if (QFile::copy(path, copy))
        m.Log_Exception(kLoadTag, QStringLiteral("The settings file was damaged (%1); it was kept as %2")
                                      .arg(damage, QFileInfo(copy).fileName()));
    else
        m.Log_Exception(kLoadTag, SafeFile::ioFailure(QStringLiteral("The settings file was damaged (%1) and "
                                                                     "could not be kept as %2")
                                                          .arg(damage, copy)));
}

} // namespace

namespace PrefsFile {

QString fieldText(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c == u'\t' || c == u'\r' || c == u'\n') c = u' ';
    return out;
}

qint64 leadingNumber(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'-' || text.at(i) == u'+')) negative = text.at(i++) == u'-';
    // Digits before any fraction; the fraction only truncates toward zero. Out of range saturates.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    quint64 value = 0;
    for (; i < n && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        const quint64 digit = text.at(i).unicode() - u'0';
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    if (negative) return value == limit ? std::numeric_limits<qint64>::min() : -qint64(value);
    return qint64(value);
}

QByteArray build(const AppSettings& m, bool firstRun) {
    QString out;
    for (const SingleKey& k : kSingleKeys) {
        if (firstRun && !k.firstRun) continue;
        appendLine(out, QString::fromLatin1(k.key), {singleValue(m, k, firstRun)});
    }
    appendGridLines(out, kMapKey, m.etx_map, 9);
    if (!firstRun) {
        for (int i = 1; i < m.Url_History.size(); ++i)
            appendLine(out, kHistoryKey, {PrefsFile::fieldText(m.Url_History.at(i))});
        appendGridLines(out, kSkipKey, m.Prefs_URL_Skip, 3);
        appendGridLines(out, kListKey, m.Prefs_URL_List, 3);
    }
    return out.toUtf8();
}

QString damage(const QByteArray& bytes) {
    if (bytes.trimmed().isEmpty()) return QStringLiteral("empty");
    if (bytes.contains('\0')) return QStringLiteral("not text");
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError()) return QStringLiteral("not text");
    // Every line is written whole, line end included.
    if (!bytes.endsWith('\n') && !bytes.endsWith('\r')) return QStringLiteral("cut short");
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    int number = 0;
    for (const QString& line : splitLines(text)) {
        ++number;
        if (line.trimmed().isEmpty()) continue;
        // Every setting of every version is a key ending in "=", a TAB and its fields.
        const qsizetype tab = line.indexOf(u'\t');
        if (tab < 1 || line.at(tab - 1) != u'=') return QStringLiteral("line %1 is no setting").arg(number);
    }
    return {};
}

bool read(AppSettings& m, const QByteArray& bytes) {
    static const QHash<QString, int> keyIndex = [] {
        QHash<QString, int> h;
        for (int i = 0; i < int(std::size(kSingleKeys)); ++i)
            h.insert(QString::fromLatin1(kSingleKeys[i].key).toLower(), i);
        return h;
    }();
    static const QString mapKey = kMapKey.toLower(), historyKey = kHistoryKey.toLower(),
                         skipKey = kSkipKey.toLower(), listKey = kListKey.toLower();

    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    bool legacyPassword = false;
    for (const QString& line : splitLines(text)) {
        const QStringList f = line.split(u'\t');
        const QString key = f.first().toLower();
        const QString value = field(f, 2);
        if (key == mapKey) {
            m.Map_SetEntry(value, field(f, 3), field(f, 4), field(f, 5), field(f, 6), field(f, 7),
                           field(f, 8), field(f, 9), leadingNumber(field(f, 10)));
        } else if (key == historyKey) {
            if (m.Url_History.size() - 1 < m.Prefs_HistoryMaximun) m.Url_History.append(value);
        } else if (key == skipKey || key == listKey) {
            TextGrid& grid = key == skipKey ? m.Prefs_URL_Skip : m.Prefs_URL_List;
            const int columns = key == skipKey ? 3 : 5;
            if (grid.colBound() < columns) grid.redim(grid.rowBound(), columns);
            const int row = grid.appendRow();
            for (int c = 1; c <= 3; ++c)
                grid.set(row, c, field(f, c + 1));
        } else if (const auto it = keyIndex.constFind(key); it != keyIndex.constEnd()) {
            const SingleKey& k = kSingleKeys[*it];
            switch (k.kind) {
            case Kind::Integer:
                m.*k.number = leadingNumber(value);
                break;
            case Kind::FileVersion:
                break; // the format's version is the program's, not the file's
            case Kind::LaunchCount:
                qvReview::LaunchCount = leadingNumber(value);
                break;
            case Kind::Reviewed:
                qvReview::Reviewed = value == QStringLiteral("1");
                break;
            case Kind::ReviewTitle:
                qvReview::Review_Title = fromBase64(value);
                break;
            case Kind::ReviewText:
                qvReview::Review_Text = fromBase64(value);
                break;
            case Kind::Text:
                m.*k.text = value;
                break;
            case Kind::DownloadPath:
                m.Prefs_Download_Path = value;
                m.Prefs_Download_Bookmark = fromBase64(field(f, 3));
                break;
            case Kind::Bandwidth: {
                const qint64 n = leadingNumber(value);
                m.Prefs_Bandwidth = n == 1 ? 250 : n;
                break;
            }
            case Kind::ProxyPassword:
                if (!value.isEmpty()) {
                    m.Prefs_ProxyPassword = Rot13Text(value);
                    legacyPassword = true;
                }
                break;
            }
        }
    }
    return legacyPassword;
}

} // namespace PrefsFile

void AppSettings::Prefs_Save() {
    try {
        guarded(kSaveTag, [&] {
            if (Folder_Prefs.isEmpty()) throw NilObjectException();
            const QString path = Folder_Prefs + QStringLiteral("/Preferences");
            if (!Prefs_Loaded && QFileInfo(path).exists()) {
                // Whatever is in memory now is not what the user saved: keep the file.
                Log_Exception(kSaveTag,
                              QStringLiteral("Settings not loaded in this session: the file was kept"));
                return;
            }
            storeProxyPassword(*this, kSaveTag);
            const QString error = SafeFile::writeAtomically(path, PrefsFile::build(*this, false));
            if (!error.isEmpty()) Log_Exception(kSaveTag, SafeFile::ioFailure(error));
        });
    } catch (const std::exception&) {
        // Saving happens inside window and crawl handlers, which must go on whatever the file does.
        Log_Exception(kSaveTag, QStringLiteral("Unexpected failure"));
    }
    // What is in memory is what counts, whether or not the file could take it.
    Q_EMIT settingsChanged();
}

void AppSettings::Prefs_WhenProxyPasswordRead(QObject* context, std::function<void()> then) {
    if (!Prefs_ProxyPasswordPending) {
        then();
        return;
    }
    // Windows opened and closed while the keyring's prompt waits leave their requests behind.
    std::erase_if(Prefs_ProxyPasswordWaiters, [](const auto& waiter) { return !waiter.first; });
    Prefs_ProxyPasswordWaiters.emplace_back(context, std::move(then));
}

void AppSettings::Prefs_ForgetProxyPassword() {
    Prefs_ProxyPassword.clear();
    Prefs_ProxyPasswordUnread = false;
    // An answer still on its way would bring the forgotten password back.
    settleProxyPassword(*this);
}

void AppSettings::Prefs_Load() {
    guarded(kLoadTag, [&] {
        assignDefaults(*this);
        if (Folder_Prefs.isEmpty()) throw NilObjectException();
        const QString path = Folder_Prefs + QStringLiteral("/Preferences");

        if (!QFileInfo(path).exists()) {
            Map_Init();
            const QString error = SafeFile::writeAtomically(path, PrefsFile::build(*this, true));
            if (!error.isEmpty()) {
                // No file holds the built-in map now, so keep it in memory; a later save may succeed.
                Log_Exception(kLoadTag, SafeFile::ioFailure(error));
                Prefs_Loaded = true;
                fetchProxyPassword(*this, kLoadTag);
                return;
            }
            etx_map.redim(0, 0); // read back from the new file, like any other
        }

        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            Log_Exception(kLoadTag, SafeFile::ioFailure(
                                        QStringLiteral("cannot read %1 (%2)").arg(path, file.errorString())));
            return;
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            Log_Exception(kLoadTag, SafeFile::ioFailure(
                                        QStringLiteral("cannot read %1 (%2)").arg(path, file.errorString())));
            return;
        }
        file.close();

        const QString damage = PrefsFile::damage(bytes);
        if (!damage.isEmpty()) keepDamagedFile(*this, path, damage);
        const bool legacyPassword = PrefsFile::read(*this, bytes);
        // Without any file-type row nothing would ever be saved: the built-in map stands in.
        if (etx_map.rowBound() < 1) Map_Init();
        Prefs_Loaded = true;

        if (legacyPassword) {
            // An earlier version kept the password in the file: move it to the credential store and
            // rewrite the file at once so that it no longer holds it in any form.
            Prefs_Save();
        } else {
            fetchProxyPassword(*this, kLoadTag);
        }
    });
    Q_EMIT settingsChanged();
}
