#pragma once
// One update check: asks the maker's server for the newest version, compares it with the running one,
// tells the user, and on consent asks for the new version's address and downloads that file into the
// place the user chooses, with the progress window showing how far it has got. A check started by the
// user reports every outcome; an automatic one speaks only when a newer version exists (and from the
// download on). Nobody keeps the checker: it deletes itself when its exchange has ended.
//
// The download completes only on a 2xx reply that ended normally; only 2xx bodies reach the file;
// redirects are followed by hand, at most kMaxRedirects of them, and always over HTTPS. The file is
// written under a temporary name and gets the name the user chose only when complete; any failure or a
// Cancel removes the partial file.

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

class cVersionChecker : public QObject {
    Q_OBJECT
public:
    cVersionChecker();
    ~cVersionChecker() override;

    static constexpr int kMaxRedirects = 10;

    QString mSKU;
    qint64 mStage = 0; // 0 version query, 1 download-address query, 2 file download
    QString mFileName; // the name the Save-As dialog suggests: the download address's, or a default
    QString mFile;     // the file the download is written to (its temporary name while it runs)
    std::unique_ptr<QFile> mOutputStream;
    QString mAppName;
    bool mManual = false;

    // Stores the product code, the product name and whether the user asked, and starts the version
    // query; returns at once.
    void Check(const QString& sku, const QString& productName, bool manual);

    // The handlers of the connection's events: a complete reply, a request that ended without one, a
    // piece of the download (bytes received before it, the total or -1 when unknown, the piece).
    void Event_ContentReceived(const QString& url, qint64 status, const QByteArray& body);
    void Event_Error(qint64 errorNumber);
    void Event_ReceivingProgressed(qint64 bytesBefore, qint64 total, const QByteArray& piece);

    // Asks where to save the download (the Desktop, the suggested name); empty when cancelled.
    QString GetSaveFolder(const QString& suggestedName);
    // Replaces the Save-As dialog (tests); an empty function restores it.
    using SaveChooser = std::function<QString(const QString& suggestedName)>;
    static void setSaveChooser(SaveChooser chooser);

    // True for an address that starts with "http://" or "https://" (letter case ignored).
    static bool isValidURL(const QString& address);
    // Whether the version text (major.minor.bug) is newer than the running major.minor.bug.
    static bool isNewer(const QString& reply, int runningMajor, int runningMinor, int runningBug);
    // A reply that carries no data: "ERROR", blank, or an HTTP status of 400 or more.
    static bool isFailedReply(qint64 status, const QByteArray& body);
    // The address found in a redirect page's body (its first link), or "".
    static QString linkInRedirectBody(const QByteArray& body);
    // A name fit for a file in the user's folder without leading dots (which would hide it), or "" (no
    // path parts, control characters, nor more than 255 bytes).
    static QString cleanFileName(const QString& text);

private:
    void send(const QUrl& url);
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void onCancelPressed();
    void stage1Reply(const QByteArray& body);
    void stage2Reply(qint64 status);
    void complete();
    bool restartFile();
    void failFile(const QString& what);
    void discardFile();
    void showCorruptData();
    void dropReply();
    void end();

    QNetworkAccessManager* m_net = nullptr;
    QPointer<QNetworkReply> m_reply;
    QString m_chosen;         // the file the user confirmed in the Save-As dialog
    QString m_location;       // the "Location" header of the reply that just ended
    QByteArray m_probe;       // the start of the current reply's body (screening, redirect link)
    qint64 m_received = 0;    // bytes of the current 2xx reply written to the file
    bool m_writing = false;   // the current reply is a 2xx reply whose body goes to the file
    int m_redirects = 0;
    bool m_cancelled = false; // the user pressed Cancel in the progress window
    bool m_ended = false;
};
