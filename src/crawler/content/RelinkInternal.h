#pragma once
// What the files of re-linking share among themselves and show no caller: the forms an address is
// written in where it stands.

#include <QByteArray>
#include <QByteArrayView>

namespace Relink {

// Where a value stands, for the form an address is written in there: an attribute's value (a style
// attribute's too) is read with its character references decoded, a style element's as it is.
enum class Where { Attribute, StyleAttribute, StyleElement };

// An address as a style element holds it, in an attribute's form: every "&" a reference, so that
// decoding the references gives its bytes back.
inline QByteArray attributeForm(QByteArrayView text) {
    QByteArray form = text.toByteArray();
    if (form.contains('&')) form.replace("&", "&amp;");
    return form;
}

// What an attribute's form of an address (as re-linking writes it) is in a style element.
inline QByteArray styleElementForm(QByteArrayView form) {
    QByteArray text = form.toByteArray();
    if (text.contains('&')) text.replace("&amp;", "&");
    return text;
}

} // namespace Relink
