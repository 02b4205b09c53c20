#include "ui/info/cVersionChecker.h"

#include "app/core/Main.h"
#include "common/Texts.h"
#include "common/qvToolbox.h"
#include "ui/info/Dlg_Progress.h"
#include "ui/info/Dlg_VersionHistory.h"
#include "ui/info/MakerServer.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace {

const QByteArray kUserAgent =
    "Mozilla/5.0 (Macintosh; U; Intel Mac OS X 10_6_2; en-us) AppleWebKit/531.21.8 (KHTML, like Gecko) "
    "Version/4.0.4 Safari/531.21.10";

// The number at the start of a field, as the platform converts text to a number; 0 when there is none.
int leadingNumber(const QString& field) {
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch m = number.match(field);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

void closeProgress() {
    Dlg_Progress::instance()->close();
}

QString runningVersion() {
    return QStringLiteral("%1.%2.%3").arg(Main::MajorVersion).arg(Main::MinorVersion).arg(Main::BugVersion);
}

} // namespace

cVersionChecker::cVersionChecker() : m_net(new QNetworkAccessManager(this)) {
    connect(m_net, &QNetworkAccessManager::finished, this, &cVersionChecker::onFinished);
}

cVersionChecker::~cVersionChecker() = default;

bool cVersionChecker::isValidURL(const QString& address) {
    return address.left(7).compare(QLatin1String("http://"), Qt::CaseInsensitive) == 0 ||
           address.left(8).compare(QLatin1String("https://"), Qt::CaseInsensitive) == 0;
}

bool cVersionChecker::isFailedReply(qint64 status, const QString& body) {
    return body.compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0 || body.trimmed().isEmpty() ||
           status >= 400;
}

bool cVersionChecker::isNewer(const QString& reply, int r1, int r2, int r3) {
    const QStringList fields = reply.split(QLatin1Char('.'));
    const int n1 = fields.size() > 0 ? leadingNumber(fields.at(0)) : 0;
    const int n2 = fields.size() > 1 ? leadingNumber(fields.at(1)) : 0;
    const int n3 = fields.size() > 2 ? leadingNumber(fields.at(2)) : 0;
    if (r1 == 0 || n1 == 0) return false;
    if (n1 != r1) return n1 > r1;
    if (n2 != r2) return n2 > r2;
    return n3 > r3;
}

void cVersionChecker::Check(const QString& sku, const QString& productName, bool manual) {
    mAppName = productName;
    mSKU = sku;
    mManual = manual;
    mStage = 0;
    if (mManual) {
        Dlg_Progress* progress = Dlg_Progress::instance();
        progress->show();
        progress->ST_Status->setText(kCheckForUpdates::kCheckingForUpdates());
        progress->ShowCancelButton(true);
    }
    QNetworkRequest request(MakerServer::versionQuery(mSKU));
    request.setRawHeader("User-Agent", kUserAgent);
    request.setTransferTimeout(60 * 1000);
    m_net->get(request);
}

void cVersionChecker::onFinished(QNetworkReply* reply) {
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError && !status.isValid()) {
        Event_Error(qint64(reply->error()));
        return;
    }
    Event_ContentReceived(reply->url().toString(), status.toLongLong(), QString::fromUtf8(reply->readAll()));
}

void cVersionChecker::Event_Error(qint64 errorNumber) {
    if (mManual || mStage > 0) {
        closeProgress();
        qvToolbox::Interface_ShowAlert(
            qvToolbox::kAlertIconStop, GenericStrings::kError(),
            LocalizedText::fillPlaceholders(kCheckForUpdates::kErrorContactingServer(),
                                            {QStringLiteral("Quorvix")}),
            GenericStrings::kError() + QStringLiteral(" #") + QString::number(errorNumber),
            kStandardButtons::kOkBtn(), QString(), QString(), false, false, nullptr, true);
    }
    end();
}

void cVersionChecker::Event_ContentReceived(const QString& url, qint64 status, const QString& body) {
    Q_UNUSED(url)
    if (isFailedReply(status, body)) {
        if (mManual || mStage > 0) {
            closeProgress();
            qvToolbox::Interface_ShowAlert(
                qvToolbox::kAlertIconStop, GenericStrings::kError(), kCheckForUpdates::kErrorCorruptData(),
                QString(), kStandardButtons::kOkBtn(), QString(), QString(), false, false, nullptr, true);
        }
        end();
        return;
    }
    if (mStage != 0) {
        end();
        return;
    }
    if (mManual) {
        // The request is not stopped by Cancel; its answer is dropped instead.
        const bool cancelled = Dlg_Progress::instance()->isCancelled;
        closeProgress();
        if (cancelled) {
            end();
            return;
        }
    }
    if (!isNewer(body, Main::MajorVersion, Main::MinorVersion, Main::BugVersion)) {
        if (mManual)
            qvToolbox::Interface_ShowAlert(
                qvToolbox::kAlertIconNote, GenericStrings::kCaution(),
                LocalizedText::fillPlaceholders(kCheckForUpdates::kVersionUpToDate(), {mAppName}),
                LocalizedText::fillPlaceholders(kCheckForUpdates::kVersionUpToDateCommentShort(), {mAppName}),
                kStandardButtons::kOkBtn(), QString(), QString(), false, false, nullptr, false);
        end();
        return;
    }
    const QString offer =
        LocalizedText::fillPlaceholders(kCheckForUpdates::kFreeUpgradeAvailable(), {body, runningVersion()});
    for (;;) {
        const qint64 answer = qvToolbox::Interface_ShowAlert(
            qvToolbox::kAlertIconQuestion, GenericStrings::kCaution(), offer, QString(),
            kStandardButtons::kDownloadBtn(), kStandardButtons::kNotYetBtn(),
            kStandardButtons::kWhatsNewBtn(), true, true, nullptr, false);
        if (answer != qvToolbox::kAlertChoiceAlternate) break;
        Dlg_VersionHistory news(kStandardButtons::kWhatsNewBtn(), mSKU, runningVersion(), body);
        news.ShowModal();
    }
    end();
}

void cVersionChecker::end() {
    deleteLater();
}
