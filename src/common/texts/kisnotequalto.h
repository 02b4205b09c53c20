#pragma once
// Names of the comparisons offered for skip rules and file-size rules.
// Each constant answers its text in the given language (empty = the user's current language), with the
// English default when no translation has it. Placeholders are left for the caller to fill.

#include <QString>

namespace kisnotequalto {
QString kcontains(const QString& language = {});           // "contains"
QString kdoesnotcontain(const QString& language = {});     // "doesn't contain"
QString kisequalto(const QString& language = {});          // "is equal to"
QString kisnotequalto(const QString& language = {});       // "is not equal to"
QString kstartswith(const QString& language = {});         // "starts with"
QString kisgreaterthan(const QString& language = {});      // "is greater than"
QString kislessthan(const QString& language = {});         // "is smaller than"
QString kisgreaterorequalto(const QString& language = {}); // "is greater or equal to"
QString kislessorequalto(const QString& language = {});    // "is smaller or equal to"
QString kendswith(const QString& language = {});           // "ends with"
} // namespace kisnotequalto
