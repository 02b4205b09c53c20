#include "ui/review/Dlg_Review.h"

#include "app/core/Main.h"
#include "app/core/Pictures.h"
#include "common/Texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QPointer<Dlg_Review> g_review;
}

Dlg_Review* Dlg_Review::instance() {
    if (!g_review) g_review = new Dlg_Review;
    return g_review;
}

Dlg_Review::Dlg_Review() : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("Dlg_Review"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The title text ends with a line feed that a title bar cannot show.
    setWindowTitle(GenericStrings::kWriteReview().trimmed());
    setFixedSize(420, 391);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("Canvas1"));
    const QIcon& picture =
        App() && !App()->Prefs_AppIcon.isNull() ? App()->Prefs_AppIcon : Icon_App_Default();
    icon->setPixmap(picture.pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(GenericStrings::kWriteReview().trimmed(), this);
    title->setAlignment(Qt::AlignCenter);
    m_cancel = new QPushButton(kStandardButtons::kNotYetBtn(), this);
    m_cancel->setObjectName(QStringLiteral("PB_Cancel"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(icon);
    layout->addWidget(title);
    layout->addStretch(1);
    layout->addLayout(buttons);
}
