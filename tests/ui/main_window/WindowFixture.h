#pragma once
// A main window under test: outside services replaced by recorders, settings saved into a temporary
// folder, the application object's fields that windows change put back afterwards.

#include "app/Main.h"
#include "ui/main_window/Dlg_Harvelon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new window with recording services; the fixture deletes it unless it closed itself.
    Dlg_Harvelon* open();
    // Runs pending deletions (a closed window deletes itself).
    static void settle();

    QTemporaryDir dir;
    QList<QPointer<Dlg_Harvelon>> windows;

    // What the windows asked of the outside.
    QList<QUrl> openedUrls;
    QStringList openedFolders;
    QStringList messages;
    int authShown = 0;
    int listsShown = 0;
    int prefsShown = 0;
    bool commandKey = false;
    // Answers the dump-type menu (nullptr = dismissed); sees the menu first.
    std::function<QAction*(QMenu&)> menuAnswer;
    // Runs while the site-login window would be open.
    std::function<void()> authAnswer;

private:
    struct Saved;
    std::shared_ptr<Saved> m_saved;
};
