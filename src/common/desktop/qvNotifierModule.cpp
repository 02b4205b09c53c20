#include "common/desktop/qvNotifierModule.h"

#include <QApplication>
#include <QMainWindow>
#include <QWidget>

namespace {

// The desktop's own way to ask for attention: the window list flags the application's main windows until
// one of them is activated, which also clears the request.
class DesktopAttention : public AttentionService {
public:
    int install(NotificationRecord& record) override {
        QWidget* active = QApplication::activeWindow();
        const auto windows = QApplication::topLevelWidgets();
        bool alerted = false;
        for (QWidget* w : windows) {
            if (!w->isVisible() || (!qobject_cast<QMainWindow*>(w) && w != active)) continue;
            QApplication::alert(w, 0);
            alerted = true;
        }
        if (!alerted && active) QApplication::alert(active, 0);
        if (record.nmSound != 0) QApplication::beep();
        return 0;
    }
    void remove(NotificationRecord& record) override { Q_UNUSED(record) }
    quintptr smallIcon(qint16 id) override {
        Q_UNUSED(id)
        return 0;
    }
};

AttentionService*& serviceOverride() {
    static AttentionService* s = nullptr;
    return s;
}

AttentionService& service() {
    // Never destroyed: requests still kept at exit are withdrawn through it after other statics are gone.
    static auto* desktop = new DesktopAttention;
    return serviceOverride() ? *serviceOverride() : *desktop;
}

// The first bytes of text that fit max bytes without splitting a character.
QByteArray utf8Prefix(const QString& text, int max) {
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= max) return bytes;
    qsizetype end = max;
    while (end > 0 && (uchar(bytes.at(end)) & 0xC0) == 0x80)
        --end;
    return bytes.left(end);
}

} // namespace

cNotificationRec::cNotificationRec(const QString& text, bool mark, bool sound, bool icon, qint64 iconId) {
    Valid = false;
    NMRec.qType = kRequestType;
    if (mark) NMRec.nmMark = 1;
    if (icon) NMRec.nmIcon = service().smallIcon(qint16(iconId));
    if (sound) NMRec.nmSound = kSystemAlertSound;
    const QByteArray bytes = utf8Prefix(text, kMaxTextBytes);
    if (!bytes.isEmpty()) {
        Message = QByteArray(bytes.size() + 2, '\0');
        Message[0] = char(uchar(bytes.size()));
        std::copy(bytes.cbegin(), bytes.cend(), Message.begin() + 1);
        NMRec.nmStr = reinterpret_cast<const unsigned char*>(Message.constData());
    }
    Valid = service().install(NMRec) == 0;
}

cNotificationRec::~cNotificationRec() {
    service().remove(NMRec);
}

namespace qvNotifierModule {

std::vector<std::unique_ptr<cNotificationRec>>& Notifier() {
    static std::vector<std::unique_ptr<cNotificationRec>> list = [] {
        std::vector<std::unique_ptr<cNotificationRec>> v;
        v.push_back(nullptr);
        return v;
    }();
    return list;
}

void NewNotifier(const QString& text, bool mark, bool sound, bool icon, qint64 iconId) {
    auto& list = Notifier();
    if (list.size() == 1 && !list.front()) list.clear();
    auto request = std::make_unique<cNotificationRec>(text, mark, sound, icon, iconId);
    if (request->Valid) list.push_back(std::move(request));
}

void KillNotifiers() {
    Notifier().clear();
}

void setAttentionService(AttentionService* s) {
    serviceOverride() = s;
}

} // namespace qvNotifierModule
