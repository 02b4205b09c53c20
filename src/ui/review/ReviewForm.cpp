/*
 * Converts between the review window's values and the text or bytes it shows and sends. A rating
 * reply is split into fields, read leniently as numbers and turned into header strings, with
 * unreadable input ending up as zero. The counter's markup and the multipart submission are built
 * by plain concatenation. For a submission, pick the boundary against the parts first, then give
 * that same boundary to both the body and the content type, or the server cannot split the parts.
 */
#include "ui/review/ReviewForm.h"

#include "common/LocalizedText.h"
#include "common/Texts.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ReviewForm {

namespace {

const QChar kFilledStar(0x2605);
const QChar kEmptyStar(0x2606);

const QString kGreyRun = QStringLiteral("<font color=\"#717980\" face=\"Arial, Helvetica, Verdana\" size=\"11\">");
const QString kBlueRun = QStringLiteral("<font color=\"#003DB8\" face=\"Arial, Helvetica, Verdana\" size=\"11\">");
const QString kRedRun = QStringLiteral("<font color=\"#C83400\" face=\"Arial, Helvetica, Verdana\" size=\"11\">");
const QString kEndRun = QStringLiteral("</font>");

// Field n (from 1) of text split at ";"; a field past the last is empty.
QString field(const QString& text, qsizetype n) {
    const QStringList fields = text.split(QLatin1Char(';'));
    return n <= fields.size() ? fields.at(n - 1) : QString();
}

// One decimal place, halves rounded away from zero, a period as decimal point, no leading zero before
// it ("4.3", ".5").
QString formatAverage(double average) {
    // Rounds before formatting so that exact halves go up: 4.25 becomes 42.5, then 43, and shows
    // as "4.3".
    const double rounded = std::round(average * 10.0) / 10.0;
    QString text = QString::number(rounded, 'f', 1);
    if (text.startsWith(QLatin1String("0."))) text.remove(0, 1);
    else if (text.startsWith(QLatin1String("-0."))) text.remove(1, 1);
    return text;
}

qint64 toCount(double value) {
    // Cut toward zero; a count no reply can mean is held at the largest one.
    if (std::isnan(value)) return 0;
    // The largest qint64 has no exact double and converts to 2^63, one too many, so the test below
    // must be >= to keep the final cast in range.
    const double limit = double(std::numeric_limits<qint64>::max());
    if (value >= limit) return std::numeric_limits<qint64>::max();
    if (value <= -limit) return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(value));
}

} // namespace

QString StarString(qint64 filled) {
    // The clamp keeps both repeat counts between 0 and 5, so the string has five characters for
    // any input.
    const qint64 n = std::clamp<qint64>(filled, 0, 5);
    return QString(n, kFilledStar) + QString(5 - n, kEmptyStar);
}

double LeadingNumber(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) ++i;
    const qsizetype start = i;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) ++i;
    qsizetype digits = 0;
    while (i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) ++i, ++digits;
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'))
            ++i, ++digits;
    }
    // A lone sign or period has no digits and reads as 0, whereas ".5" has one and is accepted.
    if (digits == 0) return 0.0;
    bool ok = false;
    const double value = text.mid(start, i - start).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

qint64 StarsForAverage(double average) {
    // Must come first, since a negative average would otherwise pass the next test and earn one
    // star.
    if (average < 0) return 5;
    // The limits apply to the unrounded average: 3.46 is printed as "3.5" but earns three stars.
    if (average <= 1.49) return 1;
    if (average <= 2.49) return 2;
    if (average <= 3.49) return 3;
    if (average <= 4.49) return 4;
    return 5;
}

RatingSummary ReadRatingSummary(const QString& content) {
    const double average = LeadingNumber(field(content, 1));
    const qint64 count = toCount(LeadingNumber(field(content, 2)));
    RatingSummary summary;
    // Also reached when the second field is missing, unreadable or below one, as "0.9" is cut to
    // 0; the average is then ignored.
    if (count == 0) {
        summary.rating = StarString(0);
        summary.count = GenericStrings::kNoReviews();
        return summary;
    }
    summary.rating = formatAverage(average) + QLatin1Char(' ') + StarString(StarsForAverage(average));
    summary.count = count == 1 ? GenericStrings::kOneReview()
                               : LocalizedText::fillPlaceholders(GenericStrings::kReviews(),
                                                                 {LocalizedText::groupedNumber(count)});
    return summary;
}

qint64 CharacterCount(const QString& text) {
    qint64 count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Steps over the second half of a surrogate pair, so "a" and an emoji, three units, count
        // as 2. An unpaired surrogate counts as one character.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
        ++count;
    }
    return count;
}

QString CharCountMarkup(qint64 characterCount) {
    // Goes negative past the limit: 1030 characters leave -6, shown in red.
    const qint64 room = kReviewLimit - characterCount;
    const QString words = GenericStrings::kCharactersRemaining();
    const QString placeholder = QStringLiteral("%1");
    QString before = words;
    QString after;
    const qsizetype at = words.indexOf(placeholder);
    // A translation without the placeholder keeps all its words in front of the number; with a
    // second placeholder, the text from there on is dropped.
    if (at >= 0) {
        before = words.left(at);
        after = words.mid(at + placeholder.size());
        const qsizetype second = after.indexOf(placeholder);
        if (second >= 0) after.truncate(second);
    }
    return kGreyRun + before + kEndRun + (room > 0 ? kBlueRun : kRedRun) + QString::number(room) + kEndRun +
           kGreyRun + after + kEndRun;
}

QString CharCountRichText(const QString& markup) {
    QString text = markup;
    // Matches the exact end of the font tags defined at the top, so a change to the size or
    // attribute order there must be made here too.
    return text.replace(QLatin1String(" size=\"11\">"), QLatin1String(" style=\"font-size:11pt\">"));
}

QByteArray SubmissionBody(const FormParts& parts, const QString& boundary) {
    const QByteArray b = boundary.toUtf8();
    QByteArray body;
    for (const auto& [name, value] : parts) {
        body += "--" + b + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + name.toUtf8() + "\"\r\n";
        body += "\r\n";
        body += value.toUtf8() + "\r\n";
    }
    // With no parts, this closing line is the whole body.
    body += "--" + b + "--";
    return body;
}

QString SubmissionContentType(const QString& boundary) {
    return QStringLiteral("multipart/form-data; boundary=") + boundary;
}

QString NewBoundary() {
    static const QString kChars =
        QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QString boundary = QStringLiteral("----FormBoundary");
    // The prefix has 16 characters, so 22 random ones are added to reach 38.
    while (boundary.size() < 38)
        boundary += kChars.at(QRandomGenerator::global()->bounded(int(kChars.size())));
    return boundary;
}

QString BoundaryFor(const FormParts& parts, const std::function<QString()>& next) {
    // Repeats until a boundary fits, so next has to vary its results; one fixed string found in a
    // value would loop forever. Only values are searched, not part names.
    for (;;) {
        const QString boundary = next();
        bool clash = false;
        for (const auto& part : parts)
            if (part.second.contains(boundary)) clash = true;
        if (!clash) return boundary;
    }
}

bool IsAcceptedReply(const QByteArray& reply) {
    // Compares the whole body, so an empty reply or a "1" followed by a line break is a refusal.
    return reply == "1";
}

} // namespace ReviewForm
