#pragma once
// The application's two file types: its own document type and a generic type standing for any file.
// No code reads or writes a document of the document type; the address lists accept files of these
// types by drag and drop (All()).

#include <QList>
#include <QString>
#include <QStringList>

namespace gFileTypes {

struct FileType {
    QString name;
    QStringList extensions;
    QString mimeType;
    QString macType;
    QString macCreator;
    bool imported = false;
    QString conformsTo;
    QString identifier;
};

// Builds both types once (start-up calls it before the application object exists).
void _Initialize();
// The document type and the generic type; nullptr before _Initialize.
const FileType* Document();
const FileType* Any();
// "Document;special/any", fixed.
QString All();
// Every type built, the document type first.
const QList<FileType>& allFileTypes();

} // namespace gFileTypes
