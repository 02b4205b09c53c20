#pragma once
// The news window: what changed in the product between two versions, a page of the maker's server.

#include "ui/info/WebPageWindow.h"

class Dlg_VersionHistory : public WebPageWindow {
    Q_OBJECT
public:
    Dlg_VersionHistory(const QString& title, const QString& sku, const QString& fromVersion,
                       const QString& toVersion);

    QString mFromVersion;
    QString mToVersion;

    QUrl pageAddress() const override;
};
