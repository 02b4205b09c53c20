/*
 * Gives the settings store a callback that raises a caution alert about the proxy password, with
 * the product's name filled into the text.
 */
#include "ui/preferences/PasswordNotKeptAlert.h"

#include "app/AppServices.h"
#include "common/Texts.h"
#include "common/desktop/qvToolboxDesktop.h"
#include "settings/SettingsStore.h"

namespace PasswordNotKeptAlert {

void install() {
    // The lambda captures nothing, so the store can keep it after install returns.
    SettingsStore::setPasswordNotKeptNotice([] { show(); });
}

void show() {
    const QString product = AppServices::kProductName;
    qvToolbox::Interface_ShowAlert(
        qvToolbox::kAlertIconCaution, GenericStrings::kCaution(),
        QStringLiteral("The proxy password could not be stored in the system's keyring."),
        QStringLiteral("%1 keeps it only until it quits. After the next launch, enter it again in "
                       "Preferences > Network.")
            .arg(product),
        kStandardButtons::kOkBtn(), QString(), QString(), false, false, nullptr, false);
}

} // namespace PasswordNotKeptAlert
