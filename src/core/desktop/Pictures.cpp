/*
 * Serves named icons through accessor functions generated from one macro list, with a shared table
 * behind them that loads each icon on demand. An accessor passes its own name as text to fetch,
 * which looks up the slot and, while its icon is null, asks the installed loader or else the
 * resource loader. The same list also produces the table of names and the lookup by text, so these
 * cannot drift apart. A replacement loader affects only pictures whose slot is still null, so it
 * has to be installed before the first use of those it should supply.
 */
#include "core/desktop/Pictures.h"

#include <QFile>
#include <QHash>

namespace {

// The function-local static is built on the first call, so a loader can be set even during static
// initialization; it starts empty, which fetch takes as "use the resources".
Pictures::Loader& loaderHook() {
    static Pictures::Loader loader;
    return loader;
}

// One slot per picture; a slot keeps its picture once one has loaded. Slots live until the process
// ends, so the references handed out stay valid; the table is never destroyed either, so the slots stay
// reachable to the end (no icon is torn down after the application object is gone).
struct Slot {
    // A null icon doubles as the "not loaded yet" mark, so no separate flag is kept.
    QIcon icon;
};

const QIcon& fetch(const char* name) {
    static auto* slots = new QHash<QString, Slot*>;
    const QString key = QString::fromLatin1(name);
    // A new key gets a null pointer here; binding by reference lets the next line store the new
    // slot in the table itself.
    Slot*& slot = (*slots)[key];
    // Each slot is allocated on its own because a growing QHash moves its values: only the
    // pointers move, never the icons callers refer to.
    if (!slot) slot = new Slot;
    // If IconOK fails to load on the first call, its slot stays null and the second call asks
    // again; once that succeeds, the reference from the first call shows the picture too.
    if (slot->icon.isNull()) slot->icon = loaderHook() ? loaderHook()(key) : Pictures::loadFromResources(key);
    return slot->icon;
}

} // namespace

namespace Pictures {

void setLoader(Loader loader) {
    loaderHook() = std::move(loader);
}

QIcon loadFromResources(const QString& name) {
    // The order decides when both files exist: for IconOK, ":/pictures/IconOK.svg" wins and the
    // ".png" is not looked at.
    for (const char* ext : {".svg", ".png"}) {
        const QString path = QStringLiteral(":/pictures/") + name + QLatin1String(ext);
        // Without the existence test the first pass would always return, and a picture present
        // only as ".png" would never be found.
        if (QFile::exists(path)) return QIcon(path);
    }
    return QIcon();
}

} // namespace Pictures

#define HV_PICTURE(Name)                                                                                     \
    const QIcon& Name() {                                                                                    \
        return fetch(#Name);                                                                                 \
    }
// An entry here defines the accessor and feeds names() and byName(), but the header's declaration
// is written by hand and must be added or removed along with it.
#define HV_PICTURES(X)                                                                                       \
    X(Btn_Prefs)                                                                                             \
    X(IconUnplugged)                                                                                         \
    X(IconPlugged)                                                                                           \
    X(IconStop)                                                                                              \
    X(IconNote)                                                                                              \
    X(IconOK)                                                                                                \
    X(Icon_DoubleArrow)                                                                                      \
    X(Icon_App_128x128)                                                                                      \
    X(Btn_Document_LightBlue)                                                                                \
    X(Btn_Contact_Brown)                                                                                     \
    X(Btn_Download_Folder_Green)                                                                             \
    X(IconAlert)                                                                                             \
    X(Icon_Locked_Grey)                                                                                      \
    X(Icon_Server)                                                                                           \
    X(LogoQuorvix)                                                                                           \
    X(Icon_Menu_License_Show)                                                                                \
    X(Icon_Menu_License_ResetPrefs)                                                                          \
    X(Btn_small_others)                                                                                      \
    X(LogoQuorvix_Inverted)                                                                                  \
    X(Icon_App_Default)                                                                                      \
    X(Icon_Star_Rating_blue)                                                                                 \
    X(Icon_Star_Rating_on)                                                                                   \
    X(Icon_Star_Rating_off)                                                                                  \
    X(Icon_Menu_WebPage)                                                                                     \
    X(Icon_Menu_Server)                                                                                      \
    X(Btn_Duplicate_lightblue)                                                                               \
    X(Btn_Composing_Orange)                                                                                  \
    X(Btn_Add_Blue)                                                                                          \
    X(Btn_Server_Blue)                                                                                       \
    X(Btn_Skip_Orange)                                                                                       \
    X(Btn_Run_Blue)                                                                                          \
    X(Btn_Stop_Red)                                                                                          \
    X(Btn_Pause_Orange)                                                                                      \
    X(Btn_Delete_Red)                                                                                        \
    X(Btn_Import_Green)                                                                                      \
    X(Btn_Support_Blue)

// Expanded outside any namespace, because the header declares the accessors globally.
HV_PICTURES(HV_PICTURE)

namespace Pictures {

const QStringList& names() {
#define HV_PICTURE_NAME(Name) QStringLiteral(#Name),
    // Each entry expands with a trailing comma, which a braced list allows after its last element.
    static const QStringList all{HV_PICTURES(HV_PICTURE_NAME)};
#undef HV_PICTURE_NAME
    return all;
}

const QIcon& byName(const QString& name) {
    // Static because it is returned by reference; an unknown name ends here without creating a
    // slot.
    static const QIcon none;
// The comparison is case-sensitive, so "iconok" does not find IconOK. Only the matching accessor
// is called, so a lookup loads at most one picture.
#define HV_PICTURE_CASE(Name)                                                                                \
    if (name == QLatin1String(#Name)) return Name();
    HV_PICTURES(HV_PICTURE_CASE)
#undef HV_PICTURE_CASE
    return none;
}

} // namespace Pictures
