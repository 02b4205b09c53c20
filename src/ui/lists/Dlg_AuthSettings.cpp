#include "ui/lists/Dlg_AuthSettings.h"

#include "app/core/Main.h"
#include "common/Texts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {
QPointer<Dlg_AuthSettings> g_auth;
}

Dlg_AuthSettings* Dlg_AuthSettings::instance() {
    if (!g_auth) g_auth = new Dlg_AuthSettings();
    return g_auth;
}

Dlg_AuthSettings::Dlg_AuthSettings(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Dlg_AuthSettings"));
    setWindowTitle(Multilingua::kAuthentication());
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    resize(373, 131);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("ED_UserID"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("ED_Password"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(m_user);
    form->addRow(m_password);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(kStandardButtons::kOkBtn(), QDialogButtonBox::AcceptRole);
    buttons->addButton(kStandardButtons::kCancelBtn(), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &Dlg_AuthSettings::storeAndClose);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void Dlg_AuthSettings::showEvent(QShowEvent* event) {
    if (Main* app = App()) {
        m_user->setText(app->Prefs_UserID);
        m_password->setText(app->Prefs_Password);
    }
    QDialog::showEvent(event);
}

void Dlg_AuthSettings::storeAndClose() {
    if (Main* app = App()) {
        app->Prefs_UserID = m_user->text();
        app->Prefs_Password = m_password->text();
    }
    accept();
}
