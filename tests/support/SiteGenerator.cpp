/*
 * Builds a web site on disk from a few counts, without any randomness, so a repeated call gives
 * the same bytes. Each turn of the page loop puts together the HTML, then writes it and the
 * resources it refers to through one helper, which also keeps the file list and the byte total.
 */
#include "SiteGenerator.h"

#include <QDir>
#include <QFile>

namespace {
QString pageName(int i) {
    return i == 0 ? QStringLiteral("index.html") : QStringLiteral("page_%1.html").arg(i);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(bytes) == bytes.size();
}
} // namespace

GeneratedSite SiteGenerator::write(const QString& root, int pages, int resourcesPerPage, int linksPerPage,
                                   int resourceBytes, const QByteArray& headLines) {
    GeneratedSite site;
    site.root = root;
    QDir().mkpath(root + QStringLiteral("/res"));
    // Records a file only after a complete write: one that fails is missing from both files and
    // totalBytes, and that is the sole sign of it.
    auto add = [&site](const QString& relative, const QByteArray& bytes) {
        if (writeFile(site.root + QLatin1Char('/') + relative, bytes)) {
            site.files.append(relative);
            site.totalBytes += bytes.size();
        }
    };
    for (int i = 0; i < pages; ++i) {
        QByteArray html = "<!DOCTYPE html>\n<html><head><title>Page " + QByteArray::number(i) + "</title>\n";
        const QString css = QStringLiteral("res/p%1.css").arg(i);
        const QString png = QStringLiteral("res/p%1.png").arg(i);
        const QString js = QStringLiteral("res/p%1.js").arg(i);
        // These thresholds (1 style sheet, 2 image, 3 script) are repeated below where the files
        // are written; change both together, or pages will refer to files that do not exist.
        if (resourcesPerPage >= 1) html += "<link rel=\"stylesheet\" href=\"" + css.toLatin1() + "\">\n";
        if (resourcesPerPage >= 3) html += "<script src=\"" + js.toLatin1() + "\"></script>\n";
        html += headLines;
        html += "</head><body>\n<h1>Page " + QByteArray::number(i) + "</h1>\n";
        if (resourcesPerPage >= 2) html += "<img src=\"" + png.toLatin1() + "\" alt=\"picture\">\n";
        // The next page first keeps every page reachable; the others spread the links over the site.
        // No page links back to the index, the address a crawl starts from.
        for (int k = 0; k < linksPerPage && pages > 1; ++k) {
            // Targets run from 1 to pages - 1. With 5 pages, page 4 has 4 % 4 + 1 = 1 as its first
            // link, closing the ring, and the second link of page 2 is (15838 + 104729) % 4 + 1 =
            // 4. The loop's pages > 1 test also keeps the divisor from being zero.
            const int target =
                k == 0 ? i % (pages - 1) + 1 : int((qint64(i) * 7919 + k * 104729) % (pages - 1)) + 1;
            html += "<p><a href=\"" + pageName(target).toLatin1() + "\">Link " + QByteArray::number(target) +
                    "</a></p>\n";
        }
        html += "<p>" + QByteArray(400, 'x') + "</p>\n</body></html>\n";
        add(pageName(i), html);
        if (resourcesPerPage >= 1)
            add(css, "body { margin: 0; } h1 { color: #" + QByteArray::number(i % 4096, 16) + "; }\n");
        if (resourcesPerPage >= 2) {
            // The PNG signature takes the first eight bytes, so the filler starts at 8. It depends
            // on the page: byte 8 of page 1 is 8 * 31 + 1 = 249. Images repeat after 256 pages.
            QByteArray image("\x89PNG\r\n\x1a\n", 8);
            for (int b = 8; b < resourceBytes; ++b)
                image.append(char((b * 31 + i) & 0xFF));
            add(png, image);
        }
        if (resourcesPerPage >= 3) add(js, "var page = " + QByteArray::number(i) + ";\n");
    }
    return site;
}
