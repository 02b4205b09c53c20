/*
 * Cuts one address out of loose text and judges whether it is acceptable. ExtractMailFromText
 * first runs ZapBadChars, whose blanks become the word limits it then looks for on both sides of
 * an "@". ValidMailAddress calls neither of them: it judges a word as given and clears nothing.
 */
#include "crawler/content/MailParsingLib_v1_Lite.h"

namespace MailParsingLib_v1_Lite {

namespace {

// Characters refused in the local part; the domain and the last label refuse these as well.
const QString kLocalRefused = QStringLiteral(u"|\"\u00B7()\u00BF\u00A1[]\u00A8,;:\u2420*<>\\`~");
// Built from kLocalRefused, which has to stay defined above it: constants of one file are
// initialised in order.
const QString kDomainRefused = QStringLiteral("!#$%&+/=?^_{}~@'") + kLocalRefused;
const QString kLastLabelRefused = QStringLiteral("!#$%&+-/=?^_{}~@.'") + kLocalRefused;

bool anyOf(QStringView text, const QString& set) {
    for (const QChar c : text)
        if (set.contains(c)) return true;
    return false;
}

} // namespace

QString ZapBadChars(const QString& text) {
    QString s = text;
    const QString blank = QStringLiteral(" ");
    s.replace(QChar(u'"'), blank);
    s.replace(QChar(0x00CA), blank);
    // "To: " goes before "MailTo: ", which therefore never matches; kept in this order on purpose so
    // that harvested words do not change between versions.
    for (const char* word : {"From: ", "To: ", "Cc: ", "MailTo: ", "=3D", "%20", "&gt</td>", "&gt;", "'>"})
        s.replace(QString::fromLatin1(word), blank, Qt::CaseInsensitive);
    for (const QChar c : QStringLiteral(u"()<>,:;\\`|\u00AC="))
        s.replace(c, blank);
    for (ushort code = 0; code < 32; ++code)
        s.replace(QChar(code), blank);
    return s.trimmed();
}

QString ExtractMailFromText(const QString& text) {
    const QString s = ZapBadChars(text);
    QString word;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = s.indexOf(u'@', from);
        if (at < 0) return word;
        qsizetype end = s.indexOf(u' ', at);
        if (end < 0) end = s.size();
        const qsizetype start = s.lastIndexOf(u' ', at) + 1;
        word = s.mid(start, end - start).trimmed();
        from = at + 1;
        if (word.contains(u'.')) return word;
    }
}

bool ValidMailAddress(const QString& address) {
    const QString& a = address;
    if (!a.contains(u'@')) return false;               // 1
    if (!a.contains(u'.')) return false;               // 2
    if (a.contains(QLatin1String("@."))) return false; // 3
    if (a.endsWith(u'.')) return false;                // 4
    if (a.startsWith(u'@')) return false;              // 5
    if (a.endsWith(u'@')) return false;                // 6
    const qsizetype at = a.indexOf(u'@');
    const qsizetype second = a.indexOf(u'@', at + 1);
    const QStringView afterAt = QStringView(a).mid(at + 1, second < 0 ? -1 : second - at - 1);
    if (!afterAt.contains(u'.')) return false;                           // 7
    if (second >= 0) return false;                                       // 8
    if (anyOf(QStringView(a).left(at), kLocalRefused)) return false;     // 9
    if (anyOf(QStringView(a).mid(at + 1), kDomainRefused)) return false; // 10
    const QStringView lastLabel = QStringView(a).mid(a.lastIndexOf(u'.') + 1);
    if (lastLabel.size() < 2) return false;                // 11
    if (anyOf(lastLabel, kLastLabelRefused)) return false; // 12
    // ZapBadChars blanks only control codes below 32, so a no-break space or DEL inside a word can
    // get this far.
    for (const QChar c : a)
        if (c.isSpace() || c.category() == QChar::Other_Control) return false;
    return true;
}

} // namespace MailParsingLib_v1_Lite
