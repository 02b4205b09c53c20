/*
 * Registers a notice that tests the application object's type at each call, so it can be installed
 * before a QApplication exists.
 */
#include "core/desktop/LogFailureBox.h"

#include "core/MainLogs.h"

#include <QApplication>
#include <QMessageBox>

void installLogFailureBox() {
    MainLogs::setFailureNotice([](const QString& message) {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            QMessageBox::warning(nullptr, QString(), message);
        else
            qWarning("%s", qPrintable(message));
    });
}
