// Defines every constant of the text modules, and the catalogue, from the one list in TextCatalog.inc.
#include "common/Texts.h"

#define HV_TEXT(Module, Name, English)                                                                       \
    QString Module::Name(const QString& language) {                                                          \
        return LocalizedText::lookup(QStringLiteral(#Module "." #Name), QStringLiteral(English), language);  \
    }
#include "common/texts/TextCatalog.inc"
#undef HV_TEXT

const QList<LocalizedText::Entry>& LocalizedText::catalog() {
    static const QList<Entry> entries = {
#define HV_TEXT(Module, Name, English) {QStringLiteral(#Module "." #Name), QStringLiteral(English)},
#include "common/texts/TextCatalog.inc"
#undef HV_TEXT
    };
    return entries;
}
