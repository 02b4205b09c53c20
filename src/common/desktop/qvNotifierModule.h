#pragma once
// Requests for the user's attention at the end of a crawl that finished in the background: a mark on the
// application, the alert sound, a small icon and an optional text. Posted requests are kept until the
// application is activated, which withdraws them all.

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// The request record handed to the attention service; fields not set stay 0.
struct NotificationRecord {
    quintptr qLink = 0;
    qint16 qType = 0;
    qint16 nmFlags = 0;
    qint64 nmPrivate = 0;
    qint16 nmReserved = 0;
    qint16 nmMark = 0;
    quintptr nmIcon = 0;
    qintptr nmSound = 0;
    const unsigned char* nmStr = nullptr;
    quintptr nmResp = 0;
    qint64 nmRefCon = 0;

    bool operator==(const NotificationRecord&) const = default;
};

// The system's attention service.
class AttentionService {
public:
    virtual ~AttentionService() = default;
    // Posts the request; 0 when it was accepted.
    virtual int install(NotificationRecord& record) = 0;
    // Withdraws a request (also one never accepted).
    virtual void remove(NotificationRecord& record) = 0;
    // The handle of the small icon with the given resource id, or 0 when there is none.
    virtual quintptr smallIcon(qint16 id) = 0;
};

// One posted request; withdrawn when it is destroyed.
class cNotificationRec {
public:
    static constexpr qint16 kRequestType = 8;
    static constexpr qintptr kSystemAlertSound = -1;
    // Texts longer than this are cut (at a character boundary) to fit the one length byte.
    static constexpr int kMaxTextBytes = 255;

    cNotificationRec(const QString& text, bool mark, bool sound, bool icon, qint64 iconId);
    ~cNotificationRec();
    cNotificationRec(const cNotificationRec&) = delete;
    cNotificationRec& operator=(const cNotificationRec&) = delete;

    NotificationRecord NMRec;
    QByteArray Message; // length byte then the text's bytes; empty when there is no text
    QByteArray Icon;    // unused: the icon handle goes into the record
    bool Valid = false;
};

namespace qvNotifierModule {

// The requests posted and not yet withdrawn. Starts with one empty slot, dropped by the first post.
std::vector<std::unique_ptr<cNotificationRec>>& Notifier();

// Posts one request and keeps it when the system accepted it.
void NewNotifier(const QString& text, bool mark, bool sound, bool icon, qint64 iconId);
// Withdraws and forgets every kept request.
void KillNotifiers();

// Replaces the attention service (for tests; nullptr restores the default). Not owned.
void setAttentionService(AttentionService* service);

} // namespace qvNotifierModule
