#pragma once
// Start-up and review failures.
// Each constant answers its text in the given language (empty = the user's current language), with the
// English default when no translation has it. Placeholders are left for the caller to fill.

#include <QString>

namespace GenericErrors {
QString kError_ApplicationLibraryRequirement(
    const QString& language = {}); // "This application requires '%1' or greater to run and will now quit."
QString
kError_UnableToPostReview(const QString& language = {}); // "Unable to post review. Please try again later."
} // namespace GenericErrors
