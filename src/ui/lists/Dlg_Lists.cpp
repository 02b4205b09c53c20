#include "ui/lists/Dlg_Lists.h"

#include "app/core/Main.h"
#include "common/Texts.h"
#include "ui/main_window/Dlg_Harvelon.h"

#include <QDialogButtonBox>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
QPointer<Dlg_Lists> g_lists;
}

Dlg_Lists* Dlg_Lists::instance() {
    if (!g_lists) g_lists = new Dlg_Lists();
    return g_lists;
}

Dlg_Lists* Dlg_Lists::existing() {
    return g_lists;
}

Dlg_Lists::Dlg_Lists(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Dlg_Lists"));
    setWindowTitle(GenericStrings::kLists());
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    resize(600, 400);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(kStandardButtons::kOkBtn(), QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

void Dlg_Lists::showEvent(QShowEvent* event) {
    // The parent is taken once, when the window opens, and kept while it stays open.
    if (!m_open) {
        m_open = true;
        ParentWindow = App() ? App()->ParentWindow : nullptr;
    }
    QDialog::showEvent(event);
}
