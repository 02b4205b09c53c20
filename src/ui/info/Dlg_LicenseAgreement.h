#pragma once
// The licence-agreement window: the product's licence agreement, a page of the maker's server.

#include "ui/info/WebPageWindow.h"

class Dlg_LicenseAgreement : public WebPageWindow {
    Q_OBJECT
public:
    Dlg_LicenseAgreement(const QString& title, const QString& sku);

    QUrl pageAddress() const override;
};
