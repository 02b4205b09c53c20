#pragma once
// The pictures of the main window, reached by their names. named() answers the application's picture of
// that name and falls back on a simple drawing of its own when the application has none, so the window
// always shows something. Each drawing is made once and kept for the life of the process.

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace WindowPictures {
QIcon named(const QString& name);
// The picture a crawl names (see PictureNames.h): a named picture, or a file type's icon, each file
// type's looked up once (a lookup that gives none is repeated). The empty name is no picture.
QIcon forName(const QString& name);

// The drawings.
QPixmap IconNote();
QPixmap IconStop();
QPixmap IconPlugged();
QPixmap IconUnplugged();
QPixmap IconLock();
QPixmap Icon_DoubleArrow();
QPixmap Icon_Menu_Server();
QPixmap Icon_Menu_WebPage();
QPixmap Btn_Run_Blue();
QPixmap Btn_Pause_Orange();
QPixmap Btn_Stop_Red();
QPixmap Btn_Document_LightBlue();
QPixmap Btn_Contact_Brown();
QPixmap Btn_Download_Folder_Green();
QPixmap Btn_Support_Blue();
QPixmap Btn_Prefs();
} // namespace WindowPictures
