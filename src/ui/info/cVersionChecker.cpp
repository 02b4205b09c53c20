#include "ui/info/cVersionChecker.h"

#include "app/Main.h"
#include "app/Menu.h"
#include "common/Texts.h"
#include "common/desktop/qvToolboxDesktop.h"
#include "ui/info/Dlg_Progress.h"
#include "ui/info/Dlg_VersionHistory.h"
#include "ui/info/MakerServer.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const QByteArray kUserAgent =
    "Mozilla/5.0 (Macintosh; U; Intel Mac OS X 10_6_2; en-us) AppleWebKit/531.21.8 (KHTML, like Gecko) "
    "Version/4.0.4 Safari/531.21.10";

// How much of a reply's body is kept for screening and for a redirect page's link: the download
// itself goes to the file piece by piece.
constexpr qsizetype kProbeLimit = 64 * 1024;

cVersionChecker::SaveChooser g_saveChooser;

// The number at the start of a field, as the platform converts text to a number; 0 when there is none.
int leadingNumber(const QString& field) {
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch m = number.match(field);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QString runningVersion() {
    return QStringLiteral("%1.%2.%3").arg(Main::MajorVersion).arg(Main::MinorVersion).arg(Main::BugVersion);
}

// The download and its redirects go over HTTPS only: an "http://" address is upgraded.
QString upgraded(const QString& address) {
    return MakerServer::makeSafe(address);
}

// The text between the first marker and the next one (or the end); "" without the marker.
QString fieldAfter(const QString& text, const QString& marker) {
    const qsizetype at = text.indexOf(marker, 0, Qt::CaseInsensitive);
    if (at < 0) return {};
    const QString rest = text.mid(at + marker.size());
    const qsizetype next = rest.indexOf(marker, 0, Qt::CaseInsensitive);
    return next < 0 ? rest : rest.left(next);
}

// The text before the first marker (all of it without the marker).
QString fieldBefore(const QString& text, const QString& marker) {
    const qsizetype at = text.indexOf(marker, 0, Qt::CaseInsensitive);
    return at < 0 ? text : text.left(at);
}

void showAlert(qint64 icon, const QString& title, const QString& message, const QString& explanation,
               bool beep) {
    qvToolbox::Interface_ShowAlert(icon, title, message, explanation, kStandardButtons::kOkBtn(), QString(),
                                   QString(), false, false, nullptr, beep);
}

} // namespace

cVersionChecker::cVersionChecker() : m_net(new QNetworkAccessManager(this)) {}

cVersionChecker::~cVersionChecker() {
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void cVersionChecker::setSaveChooser(SaveChooser chooser) {
    g_saveChooser = std::move(chooser);
}

bool cVersionChecker::isValidURL(const QString& address) {
    return address.left(7).compare(QLatin1String("http://"), Qt::CaseInsensitive) == 0 ||
           address.left(8).compare(QLatin1String("https://"), Qt::CaseInsensitive) == 0;
}

bool cVersionChecker::isFailedReply(qint64 status, const QByteArray& body) {
    return body.compare("ERROR", Qt::CaseInsensitive) == 0 || body.trimmed().isEmpty() || status >= 400;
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

QString cVersionChecker::linkInRedirectBody(const QByteArray& body) {
    const QString text = QString::fromLatin1(body);
    const QString inBody = fieldBefore(fieldAfter(text, QStringLiteral("<BODY>")), QStringLiteral("</BODY>"));
    return fieldBefore(fieldAfter(inBody, QStringLiteral("<A HREF=\"")), QStringLiteral("\">"));
}

QString cVersionChecker::cleanFileName(const QString& text) {
    // A leading dot would hide the new version from the user.
    QString name = text;
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.isEmpty()) return {};
    if (name.toUtf8().size() > 255) return {};
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return {};
    return name;
}

QString cVersionChecker::GetSaveFolder(const QString& suggestedName) {
    if (g_saveChooser) return g_saveChooser(suggestedName);
    QFileDialog dialog(nullptr, kStandardButtons::kSaveBtn(),
                       QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setLabelText(QFileDialog::FileName, kStandardButtons::kSaveAsBtn());
    dialog.selectFile(suggestedName);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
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
        connect(progress, &Dlg_Progress::cancelled, this, &cVersionChecker::onCancelPressed, Qt::UniqueConnection);
    }
    send(MakerServer::versionQuery(mSKU));
}

void cVersionChecker::send(const QUrl& url) {
    QNetworkRequest request = MakerServer::request(url);
    request.setRawHeader("User-Agent", kUserAgent);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // No cookies go out or are kept.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(60 * 1000);
    m_probe.clear();
    m_received = 0;
    m_writing = false;
    m_reply = m_net->get(request);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &cVersionChecker::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &cVersionChecker::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &cVersionChecker::onFinished);
}

void cVersionChecker::onMetaData() {
    if (!m_reply || mStage != 2) return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_writing = status >= 200 && status <= 299;
}

void cVersionChecker::onReadyRead() {
    // The version and address replies are read whole when they end.
    if (!m_reply || mStage != 2 || m_ended) return;
    const QByteArray piece = m_reply->readAll();
    if (piece.isEmpty()) return;
    if (m_probe.size() < kProbeLimit) m_probe += piece.left(kProbeLimit - m_probe.size());
    if (!m_writing) return; // a redirect or error page is never written to the file
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    Event_ReceivingProgressed(m_received, length.isValid() ? length.toLongLong() : -1, piece);
}

void cVersionChecker::Event_ReceivingProgressed(qint64 bytesBefore, qint64 total, const QByteArray& piece) {
    if (mStage != 2 || m_ended) return;
    if (m_cancelled || Dlg_Progress::cancelPressed()) {
        onCancelPressed();
        return;
    }
    const qint64 received = bytesBefore + piece.size();
    if (Dlg_Progress* progress = Dlg_Progress::existing())
        progress->UpdateStatus(kCheckForUpdates::kStatusDownloadingNewVersion(), total, received);
    if (!mOutputStream || mOutputStream->write(piece) != piece.size()) {
        failFile(mOutputStream ? mOutputStream->errorString() : QString());
        return;
    }
    m_received = received;
}

void cVersionChecker::onFinished() {
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) return;
    reply->deleteLater();
    if (reply != m_reply) return;
    m_reply = nullptr;
    if (m_ended) return;

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const qint64 code = status.isValid() ? status.toLongLong() : 0;
    const QString url = reply->url().toString();
    if (mStage != 2) {
        if (reply->error() != QNetworkReply::NoError && !status.isValid()) {
            Event_Error(qint64(reply->error()));
            return;
        }
        Event_ContentReceived(url, code, reply->readAll());
        return;
    }

    // The last bytes may come with the end of the reply.
    if (reply->bytesAvailable() > 0) {
        m_reply = reply;
        onReadyRead();
        m_reply = nullptr;
        if (m_ended) return;
    }
    // A reply that broke off, even after its head arrived, is a connection failure; a complete error
    // page or redirect is a reply.
    if (reply->error() != QNetworkReply::NoError && (!status.isValid() || code < 300)) {
        Event_Error(qint64(reply->error()));
        return;
    }
    m_location = QString::fromLatin1(reply->rawHeader("Location"));
    Event_ContentReceived(url, code, m_probe);
}

void cVersionChecker::Event_Error(qint64 errorNumber) {
    if (m_ended) return;
    if (mManual || mStage > 0) {
        Dlg_Progress::closeExisting();
        discardFile();
        // A failure after the user cancelled reports nothing.
        if (!m_cancelled)
            showAlert(qvToolbox::kAlertIconStop, GenericStrings::kError(),
                      LocalizedText::fillPlaceholders(kCheckForUpdates::kErrorContactingServer(),
                                                      {QStringLiteral("Quorvix")}),
                      GenericStrings::kError() + QStringLiteral(" #") + QString::number(errorNumber), true);
    }
    end();
}

void cVersionChecker::showCorruptData() {
    showAlert(qvToolbox::kAlertIconStop, GenericStrings::kError(), kCheckForUpdates::kErrorCorruptData(), QString(),
              true);
}

void cVersionChecker::Event_ContentReceived(const QString& url, qint64 status, const QByteArray& body) {
    Q_UNUSED(url)
    if (m_ended) return;
    if (isFailedReply(status, body)) {
        if (mManual || mStage > 0) {
            Dlg_Progress::closeExisting();
            discardFile();
            showCorruptData();
        }
        end();
        return;
    }
    if (mStage == 2) {
        stage2Reply(status);
        return;
    }
    if (mStage == 1) {
        stage1Reply(body);
        return;
    }
    if (mStage != 0) {
        end();
        return;
    }
    if (mManual) {
        // A window another check shares may have been cancelled meanwhile: its answer is dropped.
        const bool cancelled = m_cancelled || Dlg_Progress::cancelPressed();
        Dlg_Progress::closeExisting();
        if (cancelled) {
            end();
            return;
        }
    }
    const QString version = QString::fromUtf8(body);
    if (!isNewer(version, Main::MajorVersion, Main::MinorVersion, Main::BugVersion)) {
        if (mManual)
            showAlert(qvToolbox::kAlertIconNote, GenericStrings::kCaution(),
                      LocalizedText::fillPlaceholders(kCheckForUpdates::kVersionUpToDate(), {mAppName}),
                      LocalizedText::fillPlaceholders(kCheckForUpdates::kVersionUpToDateCommentShort(), {mAppName}),
                      false);
        end();
        return;
    }
    const QString offer =
        LocalizedText::fillPlaceholders(kCheckForUpdates::kFreeUpgradeAvailable(), {version, runningVersion()});
    for (;;) {
        const qint64 answer = qvToolbox::Interface_ShowAlert(
            qvToolbox::kAlertIconQuestion, GenericStrings::kCaution(), offer, QString(),
            kStandardButtons::kDownloadBtn(), kStandardButtons::kNotYetBtn(), kStandardButtons::kWhatsNewBtn(), true,
            true, nullptr, false);
        if (answer == qvToolbox::kAlertChoiceAction) {
            mStage = 1;
            send(MakerServer::downloadAddressQuery(mSKU, Version::kLanguageCode()));
            return;
        }
        if (answer != qvToolbox::kAlertChoiceAlternate) break;
        auto* news = new Dlg_VersionHistory(kStandardButtons::kWhatsNewBtn(), mSKU, runningVersion(), version);
        news->ShowModal();
    }
    end();
}

void cVersionChecker::stage1Reply(const QByteArray& body) {
    const QString text = QString::fromUtf8(body);
    const QUrl address(upgraded(text.trimmed()), QUrl::StrictMode);
    if (!isValidURL(text) || !address.isValid() || address.host().isEmpty()) {
        showCorruptData();
        end();
        return;
    }
    mStage = 2;
    Dlg_Progress* progress = Dlg_Progress::instance();
    progress->show();
    progress->ShowCancelButton(true);
    progress->setWindowTitle(LocalizedText::fillPlaceholders(kCheckForUpdates::kUpdateTitle(), {mAppName}));
    progress->ST_Status->setText(kCheckForUpdates::kStatusDownloadingNewVersion());
    connect(progress, &Dlg_Progress::cancelled, this, &cVersionChecker::onCancelPressed, Qt::UniqueConnection);

    // The server's name is only a suggestion; the file is saved as the user says.
    mFileName = cleanFileName(address.fileName());
    if (mFileName.isEmpty())
        mFileName = LocalizedText::fillPlaceholders(kCheckForUpdates::kUpdateTitle(), {mAppName});
    m_chosen = GetSaveFolder(mFileName);
    if (m_ended) return;
    if (m_chosen.isEmpty()) {
        Dlg_Progress::closeExisting();
        end();
        return;
    }
    // The download runs under a name of its own beside the chosen one, never over another file.
    mFile = m_chosen + QStringLiteral(".download");
    for (int n = 1; QFileInfo::exists(mFile) || QFileInfo(mFile).isSymLink(); ++n)
        mFile = m_chosen + QStringLiteral(".%1.download").arg(n);
    if (!restartFile()) return;
    if (Dlg_Progress* p = Dlg_Progress::existing()) {
        p->setValue(0);
        p->setMaximumValue(100);
    }
    send(address);
}

bool cVersionChecker::restartFile() {
    if (mOutputStream) mOutputStream->close();
    mOutputStream = std::make_unique<QFile>(mFile);
    if (!mOutputStream->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        failFile(mOutputStream->errorString());
        return false;
    }
    return true;
}

void cVersionChecker::stage2Reply(qint64 status) {
    if (status >= 300 && status <= 399) {
        ++m_redirects;
        QString target = m_location.trimmed();
        if (!isValidURL(target)) target = linkInRedirectBody(m_probe);
        const QUrl next(upgraded(target.trimmed()), QUrl::StrictMode);
        if (!isValidURL(target) || !next.isValid() || next.host().isEmpty() || m_redirects > kMaxRedirects) {
            Dlg_Progress::closeExisting();
            discardFile();
            showCorruptData();
            end();
            return;
        }
        if (!restartFile()) return;
        send(next);
        return;
    }
    if (m_writing) {
        complete();
        return;
    }
    // Neither a file nor a redirect.
    Dlg_Progress::closeExisting();
    discardFile();
    showCorruptData();
    end();
}

void cVersionChecker::complete() {
    Dlg_Progress::closeExisting();
    if (!mOutputStream->flush()) {
        failFile(mOutputStream->errorString());
        return;
    }
    mOutputStream->close();
    mOutputStream.reset();

    // The file takes the name and place chosen in the Save-As dialog, where the user agreed to replace a
    // file already there. One rename: a file it replaces stays whole until the new one is in place.
    if (::rename(QFile::encodeName(mFile).constData(), QFile::encodeName(m_chosen).constData()) != 0) {
        failFile(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    mFile = m_chosen;
    showAlert(qvToolbox::kAlertIconNote, GenericStrings::kWarning(),
              LocalizedText::fillPlaceholders(kCheckForUpdates::kDownloadSuccessful(), {mAppName}),
              LocalizedText::fillPlaceholders(kCheckForUpdates::kDownloadSuccessfulComment(), {mAppName}), false);
    end();
    // Quit the way File > Quit does, so that windows store their state and the settings are saved.
    Menu::instance().QuitApplication();
}

void cVersionChecker::onCancelPressed() {
    m_cancelled = true;
    // The version query and the download stop at once: the user is not kept waiting for a server that
    // may take its full time-out to answer.
    if (m_ended || (mStage != 0 && mStage != 2)) return;
    dropReply();
    Dlg_Progress::closeExisting();
    discardFile();
    end();
}

void cVersionChecker::failFile(const QString& what) {
    const QString path = QDir::toNativeSeparators(mFile.isEmpty() ? m_chosen : mFile);
    Dlg_Progress::closeExisting();
    discardFile();
    showAlert(qvToolbox::kAlertIconStop, GenericStrings::kError(), path, what, true);
    end();
}

void cVersionChecker::discardFile() {
    if (mOutputStream) {
        mOutputStream->close();
        mOutputStream.reset();
    }
    // Only the download's own temporary file goes; the finished file and the user's files stay.
    if (mFile.endsWith(QLatin1String(".download")) && mFile != m_chosen) QFile::remove(mFile);
}

void cVersionChecker::dropReply() {
    // Silenced first: an aborted reply reports its end at once.
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void cVersionChecker::end() {
    if (m_ended) return;
    m_ended = true;
    dropReply();
    deleteLater();
}
