#include "ui/preferences/Dlg_Prefs.h"

#include "common/Texts.h"

#include <QDialogButtonBox>
#include <QPointer>
#include <QVBoxLayout>

namespace {
QPointer<Dlg_Prefs> g_prefs;
}

Dlg_Prefs* Dlg_Prefs::instance() {
    if (!g_prefs) g_prefs = new Dlg_Prefs();
    return g_prefs;
}

Dlg_Prefs* Dlg_Prefs::existing() {
    return g_prefs;
}

Dlg_Prefs::Dlg_Prefs(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Dlg_Prefs"));
    setWindowTitle(kStandardButtons::kPreferencesBtn());
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    resize(466, 426);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(kStandardButtons::kOkBtn(), QDialogButtonBox::AcceptRole);
    buttons->addButton(kStandardButtons::kCancelBtn(), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}
