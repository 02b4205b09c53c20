/*
 * Turns a page's bytes into lines, drops those validLine refuses and hands the text around each
 * remaining "@" to ExtractMailFromText. The words returned are not judged here, so some may be no
 * address at all.
 */
#include "crawler/content/MailScan.h"

#include "crawler/content/MailParsingLib_v1_Lite.h"
#include "crawler/content/WorkerText.h"

#include <QList>
#include <QStringView>

namespace MailScan {

bool validLine(const QString& line) {
    for (const char* header :
         {"Delivered-To:", "Message-id:", "Received:", "In-reply-to:", "X-Sender:", "References:"})
        if (WorkerText::startsWith(line, QString::fromLatin1(header))) return false;
    for (const char* relay : {"with ESMTPA id <", "with ESMTP id <"})
        if (WorkerText::contains(line, QString::fromLatin1(relay))) return false;
    return true;
}

QStringList candidates(const QByteArray& page) {
    QStringList out;
    if (!page.contains('@')) return out;
    QString text = QString::fromUtf8(page);
    text.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    text.replace(u'\n', u'\r');
    // The lines are views into text, which must stay unchanged while they are read.
    const QList<QStringView> lines = QStringView(text).split(u'\r');
    for (const QStringView lineView : lines) {
        if (!lineView.contains(u'@')) continue;
        if (!validLine(lineView.toString())) continue;
        const QList<QStringView> fields = lineView.split(u'@');
        for (qsizetype j = 0; j + 1 < fields.size(); ++j)
            out.append(MailParsingLib_v1_Lite::ExtractMailFromText(fields[j].toString() + u'@' +
                                                                   fields[j + 1].toString()));
    }
    return out;
}

} // namespace MailScan
