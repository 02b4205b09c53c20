#pragma once
// One update check: asks the maker's server for the newest version, compares it with the running one
// and tells the user. A check started by the user reports every outcome; an automatic one speaks only
// when a newer version exists. Nobody keeps the checker: it deletes itself when its exchange has ended.

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

class cVersionChecker : public QObject {
public:
    cVersionChecker();
    ~cVersionChecker() override;

    QString mSKU;
    qint64 mStage = 0;
    QString mAppName;
    bool mManual = false;

    // Stores the product code, the product name and whether the user asked, and starts the version
    // query; returns at once.
    void Check(const QString& sku, const QString& productName, bool manual);

    // The handlers of the query's outcome: a complete reply, or a request that ended without one.
    void Event_ContentReceived(const QString& url, qint64 status, const QString& body);
    void Event_Error(qint64 errorNumber);

    // True for an address that starts with "http://" or "https://".
    static bool isValidURL(const QString& address);
    // Whether the version text (major.minor.bug) is newer than the running major.minor.bug.
    static bool isNewer(const QString& reply, int runningMajor, int runningMinor, int runningBug);
    // A reply that carries no version: "ERROR", blank, or an HTTP status of 400 or more.
    static bool isFailedReply(qint64 status, const QString& body);

private:
    void onFinished(QNetworkReply* reply);
    void end();

    QNetworkAccessManager* m_net = nullptr;
};
