#pragma once
// The texts and bytes of the review window, kept apart from the widgets: the star strings, the reading
// of the rating summary the maker's server sends, the markup of the review-length counter, and the
// multipart body of a review submission with its boundary.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace ReviewForm {

// The application's name as the source of a review.
inline constexpr const char* kSource = "Harvelon";

// The review length the counter counts down from. It is only shown: nothing cuts a longer review.
constexpr qint64 kReviewLimit = 1024;

// Five characters: filled stars for the first `filled` (clamped to 0..5), empty stars for the rest.
QString StarString(qint64 filled);

// What the header shows for a rating summary reply ("average;count").
struct RatingSummary {
    QString rating; // "4.3 ★★★★☆", or five empty stars when there are no reviews
    QString count;  // "12 reviews", "1 review", "No Reviews"
};
RatingSummary ReadRatingSummary(const QString& content);
// The number at the start of text, a period as decimal point; 0 when it starts with none.
double LeadingNumber(const QString& text);
// How many filled stars an average earns: up to 1.49 one, up to 2.49 two, up to 3.49 three, up to 4.49
// four, anything else five.
qint64 StarsForAverage(double average);

// Characters, not UTF-16 units nor bytes: a character outside the basic plane counts once.
qint64 CharacterCount(const QString& text);
// The counter's markup for a review of that many characters, the room left between the words of the
// localized "%1 characters remaining" (grey), in blue while there is room and in orange-red at 0 or
// below.
QString CharCountMarkup(qint64 characterCount);
// The markup as the label shows it: the font size given in points, which the label would otherwise
// read as one of its seven relative sizes.
QString CharCountRichText(const QString& markup);

// The named values of a submission, in the order they are sent.
using FormParts = QList<QPair<QString, QString>>;
// The multipart/form-data body of the parts with boundary: every part "--B", its one header line, an
// empty line and its value, each line ended by CRLF; then "--B--" with nothing after it. Values go in
// as UTF-8, unchanged.
QByteArray SubmissionBody(const FormParts& parts, const QString& boundary);
// The content type that goes with that body.
QString SubmissionContentType(const QString& boundary);

// A fresh boundary: "----FormBoundary" and 22 random letters and digits.
QString NewBoundary();
// The first boundary from next that no value contains, so that no value can end its part early.
QString BoundaryFor(const FormParts& parts, const std::function<QString()>& next = NewBoundary);

// Whether the server accepted the review: the reply is "1", exactly.
bool IsAcceptedReply(const QByteArray& reply);

} // namespace ReviewForm
