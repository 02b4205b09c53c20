// Page text clean-up: the page an HTML response brings is brought into UTF-8 in the localizations that
// need it, and its empty lines and runs of blanks are removed before title, links and saving (the
// content of preformatted text, scripts and style sheets stays as received).
#include "crawler/worker/HTTP_Socket.h"

#include "crawler/content/PageWork.h"
#include "crawler/content/WorkerText.h"

#include "common/Texts.h"

QByteArray HTTP_Socket::HTTP_CleanHTML(const QByteArray& page) {
    Trace(QStringLiteral("HTTP_CleanHTML"), QStringLiteral("IN"));
    // The line break is plain ASCII: its UTF-8 form is itself, so only the page changes.
    const QByteArray text = PageWork::clean(page, WorkerText::convertsToUtf8(Version::kLanguageCode()));
    Trace(QStringLiteral("HTTP_CleanHTML"), QStringLiteral("OUT"));
    return text;
}
