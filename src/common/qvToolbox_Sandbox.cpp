#include "common/qvToolbox.h"

#include <QDir>
#include <QFileInfo>

namespace qvToolbox {
namespace {

// Without a sandbox a folder needs no permission to be kept: the bookmark is the folder's absolute path
// behind a mark of its own, and access always opens.
class PathBookmarkService : public BookmarkService {
public:
    Created create(const QString& folder, quint32 options) override {
        Q_UNUSED(options)
        if (folder.isEmpty()) return {QString(), true};
        return {kMark + QDir::cleanPath(QFileInfo(folder).absoluteFilePath()), false};
    }
    Resolved resolve(const QString& data, quint32 options) override {
        Q_UNUSED(options)
        if (!data.startsWith(kMark) || data.size() == kMark.size()) return {QString(), true, false};
        return {data.mid(kMark.size()), false, false};
    }
    bool startAccess(const QString& folder) override {
        Q_UNUSED(folder)
        return true;
    }
    void stopAccess(const QString& folder) override { Q_UNUSED(folder) }

private:
    const QString kMark = QStringLiteral("hv-folder:");
};

BookmarkService*& serviceOverride() {
    static BookmarkService* s = nullptr;
    return s;
}

BookmarkService& service() {
    static PathBookmarkService paths;
    return serviceOverride() ? *serviceOverride() : paths;
}

} // namespace

void setBookmarkService(BookmarkService* s) {
    serviceOverride() = s;
}

bool Sandbox_isSandboxed() {
    return false;
}

QString Sandbox_Bookmark_Create(const QString& folder) {
    const BookmarkService::Created made = service().create(folder, kBookmarkCreationOptions);
    if (made.error || made.data.isEmpty()) return QString();
    return made.data;
}

QString Sandbox_Bookmark_Access_Start(const QString& data) {
    // A stale bookmark still opens the folder it names; it is not renewed here.
    const BookmarkService::Resolved found = service().resolve(data, kBookmarkResolutionOptions);
    if (found.error || found.folder.isEmpty()) return QString();
    if (!service().startAccess(found.folder)) return QString();
    return found.folder;
}

void Sandbox_Bookmark_Access_Stop(const QString& data) {
    const BookmarkService::Resolved found = service().resolve(data, kBookmarkResolutionOptions);
    if (!found.folder.isEmpty()) service().stopAccess(found.folder);
}

} // namespace qvToolbox
