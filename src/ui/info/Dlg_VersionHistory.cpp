/*
 * Gives the base web window its news page address, built when asked for from mSKU and the two
 * versions held at that moment.
 */
#include "ui/info/Dlg_VersionHistory.h"

#include "ui/info/MakerServer.h"

Dlg_VersionHistory::Dlg_VersionHistory(const QString& title, const QString& sku, const QString& fromVersion,
                                       const QString& toVersion)
    : WebPageWindow(QStringLiteral("Dlg_VersionHistory"), title, sku), mFromVersion(fromVersion),
      mToVersion(toVersion) {}

QUrl Dlg_VersionHistory::pageAddress() const {
    return MakerServer::newsPage(mSKU, mFromVersion, mToVersion);
}
