#pragma once
// Where the crawl saves the files of a page's links, and the path from the page's own saved folder to
// each: the folders below the download folder as the saver makes them (the server's folder, then with
// the hierarchy the address's folders), each compared as it lies on disk. Re-linking (Relink.cpp) asks it
// the new text of each value; pathLink writes a path of the disk as it does.

#include "crawler/content/PageLinks.h"
#include "crawler/content/Relink.h"
#include "crawler/content/RelinkInternal.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace Relink {

class SavedPlaces {
public:
    SavedPlaces(const Options& options, const QString& directory);

    // The new text of a link value that leads to target (nothing where the value stays as written), and
    // how sure it is to lead to a file. Both are in an attribute's form (see fileNamed), wherever the value
    // stands.
    struct Fresh {
        std::optional<QByteArray> text;
        std::optional<Unsure> unsure;
    };
    Fresh relinked(QByteArrayView value, const PageLinks::Resolved& target, Where where);

    // Tells a value keepsItsForm found into told: a path below the page's folder, as written. Its plain
    // bytes (no escape, reference, blank, empty or dot segment) are the same in every form: each is the
    // page's folder's form and the value.
    void keptPath(QByteArrayView value, bool named, UnsureList& told);

    std::optional<QByteArray> relinkedText(QByteArrayView value, const PageLinks::Resolved& target,
                                           std::optional<Unsure>& unsure, Where where);

    // Whether a value, relative to the page's own address, is read as its saved file's path already
    // without being resolved: a path below the page's folder of plain letters, digits and "-._~/" (no
    // dot segment, no escape or reference), whose name is the one its file is saved under. Most values
    // of a page are such.
    // named tells whether no type may rename the file (see Unsure::named).
    bool keepsItsForm(QByteArrayView value, int row, bool& named);

private:
    // Where the file of an address is saved, seen from the page.
    struct Place {
        enum Kind { File, Web, Nowhere } kind = File; // Web: another site's address the crawl leaves there
        QString plain;                                // the path as it lies on disk
        QByteArray written;                           // as the link writes it
        QString savedFrom;                            // its save path text
        bool named = false;                           // see Unsure::named
    };
    Place placeFor(const PageLinks::Resolved& target) const;

    // Another server's address that keeps leading to the web: as written where the value names its
    // server, in full where it was relative to a base element.
    static std::optional<QByteArray> absolute(QByteArrayView value, const PageLinks::Resolved& target,
                                              Where where);

    // The web address a link names, in full: as written where it names its scheme; a link of the own
    // server without one is read with the page's scheme.
    QByteArray webForm(QByteArrayView value, const PageLinks::Resolved& target, Where where) const;

    // The host/path a browser reads where the value stands: a style sheet's address is resolved as
    // written, and a style attribute's holds its references still.
    static QString hostPathRead(const PageLinks::Resolved& target, Where where);

    // A host/path (escapes it holds kept as they are) as an address in a page.
    static QByteArray fullAddress(const QString& hostPath, bool secure);

public:
    // A name or folder as a relative address: every byte but letters, digits and "-._~!$()*+,;=@"
    // escaped, so that it reads as one segment in any attribute, quoted or not.
    static QByteArray component(const QString& part);

private:
    // The name the file of a link is saved under, as the saver names it from the type its server is
    // expected to send (the file-type map's type for the name's extension; for a link to a page without
    // one, a page's).
    QString savedName(QStringView filePath, const PageLinks::Resolved& target) const;

    const Options& options;
    QString directory;
    QString ownFolder;  // the own server's folder, as the saver names it
    QString keptFrom;   // the save path text of the page's folder, "/" ended
    QByteArray keptWeb; // the page's folder's address on the web, "/" ended (made when first asked)
    QStringList pageFolders;
    // Whether a name's extension (any case) keeps its name, for navigation links and resources.
    struct KeptName {
        bool navigation = false;
        QByteArray ext;
        bool kept = false;
        bool named = false;
    };
    // A name of no more characters fits on the disk whatever they are.
    static constexpr qsizetype kShortName = 64;
    std::vector<KeptName> keptNames;
};

} // namespace Relink
