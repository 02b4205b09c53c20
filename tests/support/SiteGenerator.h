#pragma once
// Writes a generated web site into a folder: index.html and page_N.html pages that link to each other
// (a connected site, every page reachable from the index, none linking back to it), each page with its own
// resources (a style sheet, an image and a script). The same arguments always give the same site.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct GeneratedSite {
    QString root;      // the folder holding the site
    QStringList files; // every file, relative to root ("index.html", "res/p1.css", ...)
    qint64 totalBytes = 0;
};

namespace SiteGenerator {
// pages counts the index too; resourcesPerPage is 0 to 3; linksPerPage links to other pages;
// resourceBytes is the size of each image; headLines is written into every page's head as it is.
GeneratedSite write(const QString& root, int pages, int resourcesPerPage = 3, int linksPerPage = 4,
                    int resourceBytes = 2048, const QByteArray& headLines = {});
} // namespace SiteGenerator
