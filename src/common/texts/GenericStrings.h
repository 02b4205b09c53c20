#pragma once
// General words, alert and window titles, size units, labels and the texts of the review window.
// Each constant answers its text in the given language (empty = the user's current language), with the
// English default when no translation has it. Placeholders are left for the caller to fill.

#include <QString>

namespace GenericStrings {
QString kWarning(const QString& language = {});             // "Warning"
QString kError(const QString& language = {});               // "Error"
QString kUntitled(const QString& language = {});            // "untitled"
QString kBytes(const QString& language = {});               // "Bytes"
QString kKBytes(const QString& language = {});              // "KB"
QString kMBytes(const QString& language = {});              // "MB"
QString kDefault(const QString& language = {});             // "Default"
QString kAll(const QString& language = {});                 // "All"
QString kPrefPanel_General(const QString& language = {});   // "General"
QString kPrefPanel_Network(const QString& language = {});   // "Network"
QString kProgress(const QString& language = {});            // "Progress"
QString kCaution(const QString& language = {});             // "Caution"
QString kPasswordLabel(const QString& language = {});       // "Password:"
QString kEmailAddress(const QString& language = {});        // "E-mail Address"
QString kPictures(const QString& language = {});            // "Pictures"
QString kRetriesLabel(const QString& language = {});        // "Retries:"
QString kSelectFolder(const QString& language = {});        // "Select a Folder"
QString kDocuments(const QString& language = {});           // "Documents"
QString kLists(const QString& language = {});               // "Lists"
QString kLicenseAgreement(const QString& language = {});    // "License Agreement"
QString kAnonymousScoring(const QString& language = {});    // "Anonymous Scoring"
QString kYourName(const QString& language = {});            // "Name"
QString kWriteReview(const QString& language = {});         // "Write a Review\n"
QString kThankYou(const QString& language = {});            // "Thank You!"
QString kCharactersRemaining(const QString& language = {}); // "%1 characters remaining"
QString kReviews(const QString& language = {});             // "%1 reviews"
QString kOneReview(const QString& language = {});           // "1 review"
QString kNoReviews(const QString& language = {});           // "No Reviews"
} // namespace GenericStrings
