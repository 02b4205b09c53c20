#pragma once
// The e-mail scan of a page: the words around every "@" of its lines, mail-header lines skipped, each
// read as an address. Whether an address is acceptable and new is the crawl's question, asked after.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace MailScan {

// Whether a line may hold addresses worth keeping (mail headers and relay lines do not).
bool validLine(const QString& line);

// The addresses read from the page's lines, in page order, repeats included.
QStringList candidates(const QByteArray& page);

} // namespace MailScan
