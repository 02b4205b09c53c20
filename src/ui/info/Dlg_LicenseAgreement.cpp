/*
 * Gives the base web window its licence page address, built from mSKU when asked for.
 */
#include "ui/info/Dlg_LicenseAgreement.h"

#include "ui/info/MakerServer.h"

Dlg_LicenseAgreement::Dlg_LicenseAgreement(const QString& title, const QString& sku)
    : WebPageWindow(QStringLiteral("Dlg_LicenseAgreement"), title, sku) {}

QUrl Dlg_LicenseAgreement::pageAddress() const {
    return MakerServer::licensePage(mSKU);
}
