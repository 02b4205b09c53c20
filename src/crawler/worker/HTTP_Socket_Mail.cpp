// E-mail harvesting: the words around every "@" of a page's lines (mail-header lines skipped) are offered
// to the window, which validates them and knows which it has met; new ones go to the day's file.
#include "crawler/worker/HTTP_Socket.h"

#include "app/core/Main.h"
#include "common/Failures.h"
#include "crawler/worker/HTTP_InterfaceHandler.h"
#include "crawler/worker/MailParsingLib_v1_Lite.h"
#include "crawler/worker/WorkerText.h"

#include <QLocale>

void HTTP_Socket::Mail_Extract(const QByteArray& page) {
    guarded(QStringLiteral("[HTTP_Socket] Mail_Extract (method)"), [&] {
        if (!page.contains('@')) return;
        HTTP_InterfaceHandler& h = Handler();
        QString text = QString::fromUtf8(page);
        text.replace(QLatin1String("\r\n"), QLatin1String("\r"));
        text.replace(u'\n', u'\r');
        const QList<QStringView> lines = QStringView(text).split(u'\r');
        for (const QStringView lineView : lines) {
            if (!lineView.contains(u'@')) continue;
            const QString line = lineView.toString();
            if (!Mail_ValidLine(line)) continue;
            const QList<QStringView> fields = lineView.split(u'@');
            for (qsizetype j = 0; j + 1 < fields.size(); ++j) {
                const QString candidate = fields[j].toString() + u'@' + fields[j + 1].toString();
                const QString address = MailParsingLib_v1_Lite::ExtractMailFromText(candidate);
                if (h.Send_isEmailValid(address, Session_URL, CurrentPageTitle, QueueIndex) &&
                    !h.Send_isEmailDuplicate(address, Session_URL, CurrentPageTitle))
                    Mail_AddToList(address);
            }
            BackgroundTask();
        }
    });
}

bool HTTP_Socket::Mail_ValidLine(const QString& line) {
    bool valid = false;
    guarded(QStringLiteral("[HTTP_Socket] Mail_ValidLine (method)"), [&] {
        for (const char* header :
             {"Delivered-To:", "Message-id:", "Received:", "In-reply-to:", "X-Sender:", "References:"})
            if (WorkerText::startsWith(line, QString::fromLatin1(header))) return;
        for (const char* relay : {"with ESMTPA id <", "with ESMTP id <"})
            if (WorkerText::contains(line, QString::fromLatin1(relay))) return;
        valid = true;
    });
    return valid;
}

void HTTP_Socket::Mail_AddToList(const QString& address) {
    const QString tag = QStringLiteral("[HTTP_Socket] Mail_AddToList (method)");
    guarded(tag, [&] {
        const Main& app = *checkedPtr(App());
        if (app.Folder_Emails.isEmpty()) throw NilObjectException();
        // The locale's short date names the day's file; its separators would make it a path.
        QString date = QLocale::system().toString(LogNow().date(), QLocale::ShortFormat);
        date.replace(u'/', u'-');
        date.replace(u':', u'-');
        if (AppendToLog(app.Folder_Emails, QStringLiteral("E-mails ") + date, address.toUtf8() + '\n', tag))
            ++Status_EmailSaved;
    });
}
