// E-mail harvesting: the words around every "@" of a page's lines (mail-header lines skipped) are offered
// to the window, which validates them and knows which it has met; new ones go to the day's file.
#include "crawler/worker/HTTP_Socket.h"

#include "common/Failures.h"
#include "crawler/worker/HTTP_InterfaceHandler.h"
#include "crawler/content/MailScan.h"

#include <QLocale>

void HTTP_Socket::Mail_Offer(const QStringList& addresses) {
    guarded(QStringLiteral("[HTTP_Socket] Mail_Extract (method)"), [&] {
        if (addresses.isEmpty()) return;
        HTTP_InterfaceHandler& h = Handler();
        for (const QString& address : addresses) {
            if (h.Send_isEmailValid(address, Session_URL, CurrentPageTitle, QueueIndex) &&
                !h.Send_isEmailDuplicate(address, Session_URL, CurrentPageTitle))
                Mail_AddToList(address);
            BackgroundTask();
        }
    });
}

void HTTP_Socket::Mail_AddToList(const QString& address) {
    const QString tag = QStringLiteral("[HTTP_Socket] Mail_AddToList (method)");
    guarded(tag, [&] {
        if (settings().Folder_Emails.isEmpty()) throw NilObjectException();
        // The locale's short date names the day's file; its separators would make it a path.
        QString date = QLocale::system().toString(LogNow().date(), QLocale::ShortFormat);
        date.replace(u'/', u'-');
        date.replace(u':', u'-');
        if (AppendToLog(settings().Folder_Emails, QStringLiteral("E-mails ") + date, address.toUtf8() + '\n',
                        tag))
            ++Status_EmailSaved;
    });
}
