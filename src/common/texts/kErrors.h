#pragma once
// Status texts of the crawl.
// Each constant answers its text in the given language (empty = the user's current language), with the
// English default when no translation has it. Placeholders are left for the caller to fill.

#include <QString>

namespace kErrors {
QString kStatus_DownloadCanceledByUser(const QString& language = {}); // "Download canceled by user."
QString
kStatus_DownloadComplete(const QString& language = {}); // "Web site download complete. % file(s) dumped!"
QString kStatus_ReceivingData(const QString& language = {});  // "Receiving"
QString kStatus_DownloadPaused(const QString& language = {}); // "Download paused!"
QString kError_URLInvalid(const QString& language = {});      // "Your URL address is not valid!"
} // namespace kErrors
