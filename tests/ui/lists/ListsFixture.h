#pragma once
// The lists window under test, beside main windows: its settings saved and put back, the screens the
// window is placed on replaced by a fixed layout, any lists window left open removed without saving.

#include "ui/main_window/WindowFixture.h"

#include "common/desktop/qvToolboxDesktop.h"
#include "ui/lists/AddressListBox.h"
#include "ui/lists/Dlg_Lists.h"
#include "ui/lists/Toolbar_Lists.h"

#include <QStringList>

#include <memory>

class ListsWindowTest : public WindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Records parent as the opening main window (as its Lists button does) and builds the lists window.
    Dlg_Lists* openLists(Dlg_Harvelon* parent = nullptr);

    // An entry of the application's address lists.
    static void addEntry(const QString& url, const QString& name, const QString& flag = QStringLiteral("1"));
    // The window's rows as "address|name|1" (ticked) or "address|name|0".
    static QStringList rows(const Dlg_Lists* lists);
    // The application's entries in the same form.
    static QStringList entries();
    // The "/URLList=" lines of the settings file, fields joined by "|", and whether the file exists.
    QStringList savedLines() const;
    QString settingsPath() const;
    // Selects exactly these rows.
    static void select(Dlg_Lists* lists, const QList<int>& rowIndexes);

    // One screen with this usable area (its full area 25 pixels taller, for a menu bar) by default.
    void useScreens(const QList<QRect>& usable);

private:
    struct Saved;
    std::shared_ptr<Saved> m_state;
};
