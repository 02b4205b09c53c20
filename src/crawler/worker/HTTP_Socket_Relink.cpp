// Re-linking saved pages: the worker's settings and current address handed to the content room, which
// rewrites the page (see crawler/content/Relink.h).
#include "crawler/worker/HTTP_Socket.h"

#include "common/Failures.h"
#include "common/Texts.h"
#include "crawler/content/PageLinks.h"
#include "crawler/content/Relink.h"
#include "crawler/content/WorkerText.h"
#include "crawler/worker/HTTP_InterfaceHandler.h"

Relink::Options HTTP_Socket::RelinkOptions() const {
    Relink::Options options;
    options.relink = settings().Prefs_Relink == 1;
    options.allowExternal = settings().Prefs_AllowExternalURL >= 1;
    options.toUtf8 = WorkerText::convertsToUtf8(Version::kLanguageCode());
    options.host = CurrentAddress.host.toUtf8();
    options.port = CurrentAddress.port;
    options.secure = CurrentAddress.secure();
    options.hierarchy = settings().Prefs_RebuildHierarchy == 1;
    options.map = settings().Prefs_etx_map;
    // The save settles them (see FinishPage and the save's last steps).
    options.unaskedToWeb = true;
    if (InterfaceHandler) options.ended = InterfaceHandler->Send_EndedFiles();
    return options;
}
