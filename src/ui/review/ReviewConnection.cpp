/*
 * Talks to the maker's server in two ways: the rating query is started on the caller's network
 * manager and left to finish by itself, while the submission blocks in a nested event loop until
 * its reply or a timer ends it. Both requests pass through one helper that turns redirects off.
 * The stored time limit takes effect only when a caller reads it and passes it to the submission.
 */
#include "ui/review/ReviewConnection.h"

#include "ui/info/MakerServer.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace ReviewConnection {

namespace {

std::chrono::milliseconds g_timeout{10000};

QNetworkRequest requestFor(const QUrl& url) {
    QNetworkRequest request = MakerServer::request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

} // namespace

bool Answered(const QNetworkReply& reply) {
    const QNetworkReply::NetworkError error = reply.error();
    // HTTP error statuses such as 404 map to codes from ContentAccessDenied upward, so they still
    // count as answers.
    const bool transportFailed =
        (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
        error == QNetworkReply::ProtocolFailure;
    return !transportFailed && reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

QUrl RatingSummaryUrl() {
    return MakerServer::ratingSummaryQuery(MakerServer::kSKU);
}

QUrl SubmissionUrl() {
    return MakerServer::reviewSubmission();
}

QNetworkReply* StartRatingQuery(QNetworkAccessManager& manager) {
    QNetworkRequest request = requestFor(RatingSummaryUrl());
    request.setTransferTimeout(60000);
    return manager.get(request);
}

Outcome PostAndWait(const QUrl& url, const QByteArray& body, const QString& contentType,
                    std::chrono::milliseconds timeout) {
    QNetworkAccessManager manager;
    QNetworkRequest request = requestFor(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QNetworkReply* reply = manager.post(request, body);

    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    bool timedOut = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        // Set before abort(), which makes the reply emit finished, so that the outcome counts as
        // unanswered even if a status had arrived.
        timedOut = true;
        reply->abort();
        loop.quit();
    });
    limit.start(timeout);
    // A reply already finished will not emit finished again; entering the loop would then wait out
    // the whole limit.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    limit.stop();

    Outcome outcome;
    outcome.answered = !timedOut && Answered(*reply);
    if (outcome.answered) outcome.body = reply->readAll();
    delete reply;
    return outcome;
}

std::chrono::milliseconds SubmissionTimeout() {
    return g_timeout;
}

void setSubmissionTimeout(std::chrono::milliseconds timeout) {
    g_timeout = timeout;
}

} // namespace ReviewConnection
