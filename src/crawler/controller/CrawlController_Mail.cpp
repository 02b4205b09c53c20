// The address test of harvested e-mail addresses.
#include "crawler/controller/CrawlController.h"

#include "crawler/content/MailParsingLib_v1_Lite.h"

bool CrawlController::IsAcceptableMailAddress(const QString& address) {
    // Each accepted address becomes one line of the harvested-addresses file.
    for (QChar ch : address)
        if (ch.isSpace() || ch.category() == QChar::Other_Control || ch.category() == QChar::Separator_Line ||
            ch.category() == QChar::Separator_Paragraph)
            return false;
    return MailParsingLib_v1_Lite::ValidMailAddress(address);
}
