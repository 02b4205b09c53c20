/*
 * Rotates letters in a copy of the text, one UTF-16 unit at a time.
 */
#include "settings/Rot13Text.h"

QString Rot13Text(const QString& text) {
    QString out(text);
    for (QChar& ch : out) {
        const ushort c = ch.unicode();
        // The remainder wraps past Z: 'N' gives (13 + 13) % 26 = 0, hence 'A'.
        if (c >= 'A' && c <= 'Z')
            ch = QChar(ushort('A' + (c - 'A' + 13) % 26));
        else if (c >= 'a' && c <= 'z')
            ch = QChar(ushort('a' + (c - 'a' + 13) % 26));
    }
    return out;
}
