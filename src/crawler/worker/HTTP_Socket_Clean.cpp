// Page text clean-up: the page an HTML response brings is brought into UTF-8 in the localizations that
// need it, and its empty lines and runs of blanks are removed before title, links and saving.
#include "crawler/worker/HTTP_Socket.h"
#include "crawler/worker/WorkerText.h"

#include "common/Texts.h"

QByteArray HTTP_Socket::HTTP_CleanHTML(const QByteArray& page) {
    Trace(QStringLiteral("HTTP_CleanHTML"), QStringLiteral("IN"));
    QByteArray text = page;
    // The line break is plain ASCII: its UTF-8 form is itself, so only the page changes.
    if (WorkerText::convertsToUtf8(Version::kLanguageCode())) text = WorkerText::pageToUtf8(text);
    text = WorkerText::collapsePage(text);
    Trace(QStringLiteral("HTTP_CleanHTML"), QStringLiteral("OUT"));
    return text;
}
