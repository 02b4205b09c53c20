#pragma once
// The review window's two requests to the maker's server: the rating summary, fetched while the window
// is open, and the submission, sent synchronously with a hard time limit. Both go over HTTPS with the
// server's certificate checked as usual, and neither follows redirects.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;

namespace ReviewConnection {

QUrl RatingSummaryUrl();
QUrl SubmissionUrl();

// Whether a finished reply is the server's answer: it has an HTTP status, whatever that status says. A
// failed connection, a refused certificate, a reply cut short or an abort is none.
bool Answered(const QNetworkReply& reply);

// Starts the rating summary request on manager; the caller owns the reply.
QNetworkReply* StartRatingQuery(QNetworkAccessManager& manager);

// How the submission ended: answered (a reply came, whatever its status) with the reply's body, or not
// answered (no connection, a failed exchange, the time limit reached).
struct Outcome {
    bool answered = false;
    QByteArray body;
};

// Posts body with contentType and waits at most timeout for the whole reply. Events go on meanwhile
// (other replies, repaints), but the user's keys and clicks wait until it returns.
Outcome PostAndWait(const QUrl& url, const QByteArray& body, const QString& contentType,
                    std::chrono::milliseconds timeout);

// The submission's time limit: 10 seconds, shortened by tests.
std::chrono::milliseconds SubmissionTimeout();
void setSubmissionTimeout(std::chrono::milliseconds timeout);

} // namespace ReviewConnection
