#pragma once
// Help texts.
// Each constant answers its text in the given language (empty = the user's current language), with the
// English default when no translation has it. Placeholders are left for the caller to fill.

#include <QString>

namespace kHelp {
QString kHelpFileMap(const QString& language = {}); // "Select file types to download. Use 'Ctrl' key for
                                                    // multiple cumulative selections."
QString kHelp_DownloadFolder(const QString& language = {}); // "Set downloaded files destination folder."
QString kHelp_Disclosure(
    const QString& language = {}); // "Push disclosure triangle to show up detailed file processing data."
} // namespace kHelp
