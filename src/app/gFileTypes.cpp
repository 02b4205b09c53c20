#include "app/gFileTypes.h"

namespace {
QList<gFileTypes::FileType> pAllFileTypes;
bool g_initialized = false;
} // namespace

namespace gFileTypes {

void _Initialize() {
    if (g_initialized) return;
    FileType document;
    document.name = QStringLiteral("Document");
    document.extensions = {QStringLiteral(".hvlk")};
    document.macType = QStringLiteral("Hvlk");
    document.macCreator = QStringLiteral("HVLK");
    document.imported = false;
    document.conformsTo = QStringLiteral("public.data");
    document.identifier = QStringLiteral("#kAppBundle-Document");
    pAllFileTypes.append(document);

    FileType any;
    any.name = QStringLiteral("special/any");
    any.extensions = {QStringLiteral(".*")};
    any.macType = QStringLiteral("????");
    any.imported = true;
    any.identifier = QStringLiteral("public.data");
    pAllFileTypes.append(any);
    // The desktop learns of file types from installed type declarations, not at run time, and the
    // program opens no document of its own: there is nothing to register here.
    g_initialized = true;
}

const FileType* Document() {
    return g_initialized ? &pAllFileTypes.at(0) : nullptr;
}

const FileType* Any() {
    return g_initialized ? &pAllFileTypes.at(1) : nullptr;
}

QString All() {
    return QStringLiteral("Document;special/any");
}

const QList<FileType>& allFileTypes() {
    return pAllFileTypes;
}

} // namespace gFileTypes
