// The crawl document's settings and start addresses: activation, the dump type, the download
// folder, numbered ranges and address lists, the start-address history.
#include "common/Failures.h"
#include "common/Texts.h"
#include "crawler/content/PageLinks.h"
#include "crawler/content/WebAddress.h"
#include "crawler/controller/CrawlController.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <limits>
#include <optional>

// ---- Activation -------------------------------------------------------------------------------------------

void CrawlController::Event_Activated() {
    guarded(QStringLiteral("[Dlg_Harvelon] Activate (event)"), [&] {
        if (m_state != CrawlState::Idle) return;
        m_view->setToolEnabled(CrawlView::Tool::DumpButton, true);
        m_view->setToolEnabled(CrawlView::Tool::PauseButton, false);
        m_view->setToolEnabled(CrawlView::Tool::StopButton, false);
        m_view->setToolEnabled(CrawlView::Tool::AuthenticationButton, true);
        m_view->setToolEnabled(CrawlView::Tool::PreferencesButton, true);
    });
}

// ---- Dump type and download folder ------------------------------------------------------------------------

void CrawlController::Interface_SelectDumpType() {
    if (Prefs_ExtractLinks == 1) {
        m_view->setCanvasPicture(CrawlView::Canvas::Canvas3, QStringLiteral("Icon_Menu_Server"));
        m_view->setLabelText(CrawlView::Label::StaticText10, Multilingua::kWebSite());
    } else {
        m_view->setCanvasPicture(CrawlView::Canvas::Canvas3, QStringLiteral("Icon_Menu_WebPage"));
        m_view->setLabelText(CrawlView::Label::StaticText10, Multilingua::kSinglePage());
    }
}

void CrawlController::SetDumpType(qint64 value) {
    Prefs_ExtractLinks = value;
    Interface_SelectDumpType();
}

void CrawlController::ShowDownloadFolder() {
    guarded(QStringLiteral("[Dlg_Harvelon] ShowDownloadFolder (method)"), [&] {
        const QString path = m_settings->Prefs_Download_Path;
        if (path.isEmpty() || QDir::isRelativePath(path)) return;
        if (!QFileInfo::exists(path)) QDir().mkdir(path);
        // Only a folder is ever handed to the file browser: a file or a program at that path is not opened.
        const QString folder = QFileInfo(path).canonicalFilePath();
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
        m_view->openFolder(folder);
    });
}

// ---- Numbered ranges --------------------------------------------------------------------------------------

namespace {
enum class Expansion { Ok, TooMany, NoProgress, Invalid };

// The leading decimal integer of a text (an optional sign, then digits; anything after them, a fraction
// too, is ignored); 0 when the text does not begin with one, nothing when it does not fit 64 bits.
std::optional<qint64> leadingInteger(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    qint64 value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        const int digit = text[i].unicode() - '0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// True when, after the first "[", a "-" follows and after that a "]": the address still holds a range.
bool holdsRange(const QString& url) {
    const qsizetype open = url.indexOf(QLatin1Char('['));
    if (open < 0) return false;
    const qsizetype dash = url.indexOf(QLatin1Char('-'), open + 1);
    return dash >= 0 && url.indexOf(QLatin1Char(']'), dash + 1) >= 0;
}

bool hasBrackets(const QString& url) {
    return url.contains(QLatin1Char('[')) && url.contains(QLatin1Char(']'));
}

// Expands the first range of url (and, through itself, every range right of it) into out, in queue
// order. The cap counts the addresses produced; idle counts the numbers looked at since the last
// address was produced, so ranges that produce nothing (an empty inner range) cannot make the start hang.
Expansion expandInto(const QString& url, QStringList& out, qint64& idle) {
    const qsizetype open = url.indexOf(QLatin1Char('['));
    qsizetype end = url.size();
    const qsizetype close = url.indexOf(QLatin1Char(']'), open + 1);
    const qsizetype reopen = url.indexOf(QLatin1Char('['), open + 1);
    if (close >= 0) end = close;
    if (reopen >= 0 && reopen < end) end = reopen;
    const QString rangeText = url.mid(open + 1, end - open - 1);
    const qsizetype dash = rangeText.indexOf(QLatin1Char('-'));
    if (dash < 0) return Expansion::Ok;
    const QString firstText = rangeText.left(dash).trimmed();
    const qsizetype dash2 = rangeText.indexOf(QLatin1Char('-'), dash + 1);
    const QString lastText =
        (dash2 < 0 ? rangeText.mid(dash + 1) : rangeText.mid(dash + 1, dash2 - dash - 1)).trimmed();
    const std::optional<qint64> firstNumber = leadingInteger(firstText);
    const std::optional<qint64> lastNumber = leadingInteger(lastText);
    // A number beyond 64 bits is no address anybody can mean.
    if (!firstNumber || !lastNumber) return Expansion::Invalid;
    const qint64 first = *firstNumber;
    const qint64 last = *lastNumber;
    if (first < 1 || last < 1) return Expansion::Ok;
    if (first > last) return Expansion::Ok;
    // Both are positive, so the difference cannot overflow.
    if (last - first >= CrawlController::MaxSeededRows) return Expansion::TooMany;
    const int width = int(qMin<qsizetype>(firstText.size(), 10));
    const QString token = QLatin1Char('[') + rangeText + QLatin1Char(']');
    const qsizetype at = url.indexOf(token);
    // The bracketed text stands nowhere as written (a "[" inside the range): no number can replace it.
    if (at < 0) return Expansion::NoProgress;

    for (qint64 n = first;; ++n) {
        // As many numbers in a row without an address as a whole crawl may hold: the ranges produce nothing.
        if (++idle > CrawlController::MaxSeededRows) return Expansion::TooMany;
        QString number = QString::number(n);
        if (number.size() < width) number.prepend(QString(width - number.size(), QLatin1Char('0')));
        QString expanded = url;
        expanded.replace(at, token.size(), number);
        if (hasBrackets(expanded)) {
            const Expansion inner = expandInto(expanded, out, idle);
            if (inner != Expansion::Ok) return inner;
        }
        if (!holdsRange(expanded)) {
            out.append(expanded);
            idle = 0;
            if (out.size() > CrawlController::MaxSeededRows) return Expansion::TooMany;
        }
        // Stopping before the increment: the last number may be the largest there is.
        if (n == last) break;
    }
    return Expansion::Ok;
}

Expansion expand(const QString& url, bool keepPlain, QStringList& out) {
    if (!hasBrackets(url)) {
        if (keepPlain) out.append(url);
        return Expansion::Ok;
    }
    qint64 idle = 0;
    return expandInto(url, out, idle);
}
} // namespace

QStringList CrawlController::ExpandRanges(const QString& url, bool keepPlain) {
    QStringList out;
    switch (expand(url, keepPlain, out)) {
    case Expansion::Ok:
        return out;
    case Expansion::TooMany:
        throw OutOfBoundsException(QStringLiteral("range too large"));
    case Expansion::Invalid:
        throw OutOfBoundsException(QStringLiteral("range number too large"));
    case Expansion::NoProgress:
        break;
    }
    throw StackOverflowException(QStringLiteral("range cannot be expanded"));
}

bool CrawlController::seedsWithinLimit(const QString& text, bool isList) const {
    qint64 total = 0;
    auto count = [&total](const QString& url, bool keepPlain) {
        QStringList out;
        // An address that cannot be expanded is reported when the crawl seeds it, not here.
        const Expansion result = expand(url, keepPlain, out);
        if (result == Expansion::TooMany || result == Expansion::Invalid) return false;
        total += out.size();
        return total <= MaxSeededRows;
    };
    if (!isList) return count(text, false);
    const TextGrid lists = addressListsNow();
    for (int r = 1; r <= lists.rowBound(); ++r)
        if (lists.at(r, 2).compare(text, Qt::CaseInsensitive) == 0 && lists.at(r, 3) == QLatin1String("1"))
            if (!count(lists.at(r, 1), true)) return false;
    return true;
}

bool CrawlController::URL_isSecure(const QString& url) {
    return WebAddress::isSecure(url);
}

bool CrawlController::URL_hasOtherScheme(const QString& url) {
    return WebAddress::typedOtherScheme(url.trimmed());
}

void CrawlController::queueSeedRow(const QString& typed, bool secure) {
    // A password never reaches the queue (the workers answer the site's login with the start's).
    const QString address = WebAddress::withoutPassword(typed);
    const int r = m_queue->appendRow(QString());
    m_queue->setPicture(r, fileTypePicture(QString(), address));
    m_queue->setCell(r, QueueColumn::Address, address);
    m_queue->setCell(r, QueueColumn::Shown, address);
    m_queue->setCell(r, QueueColumn::Status, Multilingua::kQueued());
    m_queue->setCell(r, QueueColumn::Secure, secure ? QStringLiteral("1") : QStringLiteral("0"));
    m_queue->setCell(r, QueueColumn::Referer, address);
    recordSeen(address);
    Status_isPaused = true;
}

void CrawlController::recordSeen(const QString& address) {
    // A start row is an address of the crawl like any link it admits: a page linking back to it finds it
    // seen, so it is not fetched and saved a second time.
    InterfaceHandler_isURLDuplicate(InterfaceHandler, PageLinks::hostPathOf(address));
}

void CrawlController::ProcessURL(const QString& written) {
    // A list's address is read as the address box's is.
    const QString url = PageLinks::webReading(written);
    if (!hasBrackets(url)) {
        if (!Status_List.isEmpty()) queueSeedRow(url, URL_isSecure(url));
        return;
    }
    const QStringList addresses = ExpandRanges(url, false);
    if (m_queue->count() + addresses.size() > MaxSeededRows)
        throw OutOfBoundsException(QStringLiteral("too many rows"));
    const bool secure = URL_isSecure(url);
    for (const QString& address : addresses) {
        queueSeedRow(address, secure);
        if (m_queue->lastIndex() == 0) Status_StartURL = address;
    }
}

// ---- Address lists ----------------------------------------------------------------------------------------

bool CrawlController::List_IsValid(const QString& name) const {
    const TextGrid lists = addressListsNow();
    for (int r = 1; r <= lists.rowBound(); ++r)
        if (lists.at(r, 2).compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString CrawlController::List_GetFirstURL(const QString& name) const {
    const TextGrid lists = addressListsNow();
    for (int r = 1; r <= lists.rowBound(); ++r)
        if (lists.at(r, 2).compare(name, Qt::CaseInsensitive) == 0 && lists.at(r, 3) == QLatin1String("1"))
            return lists.at(r, 1);
    return QString();
}

void CrawlController::List_AddAll(const QString& name) {
    const TextGrid lists = addressListsNow();
    for (int r = 1; r <= lists.rowBound(); ++r)
        if (lists.at(r, 2).compare(name, Qt::CaseInsensitive) == 0 && lists.at(r, 3) == QLatin1String("1"))
            ProcessURL(lists.at(r, 1));
}

// ---- Start-address history --------------------------------------------------------------------------------

void CrawlController::URLHistory_Add(const QString& url) {
    guarded(QStringLiteral("[Dlg_Harvelon] URLHistory_Add (method)"), [&] {
        QStringList history = environment().UrlHistory();
        if (history.isEmpty()) history.append(QString());
        bool present = false;
        for (int i = 1; i < history.size(); ++i)
            if (history[i].compare(url, Qt::CaseInsensitive) == 0) present = true;
        if (present) return;
        const qint64 maximum = historyLengthNow();
        if (history.size() - 1 < maximum) history.append(QString());
        for (int i = int(history.size()) - 2; i >= 1; --i)
            history[i + 1] = history[i];
        if (history.size() < 2) throw OutOfBoundsException();
        history[1] = url;
        environment().StoreUrlHistory(history);
        URLHistory_Load();
    });
    m_view->focusAddress();
    m_view->setAddressText(Status_UserURL);
    m_view->selectAddressText(0, int(Status_UserURL.size()));
}

void CrawlController::URLHistory_Load() {
    QStringList rows;
    guarded(QStringLiteral("[Dlg_Harvelon] URLHistory_Load (method)"), [&] {
        const QStringList history = environment().UrlHistory();
        for (int i = 1; i < history.size(); ++i) {
            const QString entry = history[i].trimmed();
            if (!entry.isEmpty()) rows.append(entry);
        }
        const TextGrid lists = addressListsNow();
        QSet<QString> shown;
        bool firstName = true;
        for (int r = 1; r <= lists.rowBound(); ++r) {
            const QString name = lists.at(r, 2);
            const QString key = name.toCaseFolded();
            if (shown.contains(key) || name.trimmed().isEmpty() || lists.at(r, 3) != QLatin1String("1"))
                continue;
            if (firstName && !rows.isEmpty()) rows.append(QString());
            firstName = false;
            rows.append(name);
            shown.insert(key);
        }
        if (!rows.isEmpty()) {
            rows.append(QString());
            rows.append(GenericMenus::kClearRecentMenu());
        }
    });
    m_view->setAddressRows(rows);
}
