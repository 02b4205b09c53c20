#pragma once
// The application's named pictures. Each accessor loads the picture of its name from the resources
// (":/pictures/<name>.svg" or ".png") on first use and hands out the same picture for the rest of the
// process; when no such picture exists it answers a null icon and tries again on the next call.

#include <QIcon>
#include <QString>
#include <QStringList>

#include <functional>

namespace Pictures {
using Loader = std::function<QIcon(const QString& name)>;
// Replaces the loader (tests count calls or simulate a missing picture); an empty function restores
// the resource loader. Pictures already kept stay kept.
void setLoader(Loader loader);
// The resource loader: the picture of that name, or a null icon.
QIcon loadFromResources(const QString& name);
// Every picture name, in declaration order.
const QStringList& names();
// The accessor of a name, for code that holds the name as text; a null icon for an unknown name.
const QIcon& byName(const QString& name);
} // namespace Pictures

const QIcon& Btn_Prefs();
const QIcon& IconUnplugged();
const QIcon& IconPlugged();
const QIcon& IconStop();
const QIcon& IconNote();
const QIcon& IconOK();
const QIcon& Icon_DoubleArrow();
const QIcon& Icon_App_128x128();
const QIcon& Btn_Document_LightBlue();
const QIcon& Btn_Contact_Brown();
const QIcon& Btn_Download_Folder_Green();
const QIcon& IconAlert();
const QIcon& Icon_Locked_Grey();
const QIcon& Icon_Server();
const QIcon& LogoQuorvix();
const QIcon& Icon_Menu_License_Show();
const QIcon& Icon_Menu_License_ResetPrefs();
const QIcon& Btn_small_others();
const QIcon& LogoQuorvix_Inverted();
const QIcon& Icon_App_Default();
const QIcon& Icon_Star_Rating_blue();
const QIcon& Icon_Star_Rating_on();
const QIcon& Icon_Star_Rating_off();
const QIcon& Icon_Menu_WebPage();
const QIcon& Icon_Menu_Server();
const QIcon& Btn_Duplicate_lightblue();
const QIcon& Btn_Composing_Orange();
const QIcon& Btn_Add_Blue();
const QIcon& Btn_Server_Blue();
const QIcon& Btn_Skip_Orange();
const QIcon& Btn_Run_Blue();
const QIcon& Btn_Stop_Red();
const QIcon& Btn_Pause_Orange();
const QIcon& Btn_Delete_Red();
const QIcon& Btn_Import_Green();
const QIcon& Btn_Support_Blue();
