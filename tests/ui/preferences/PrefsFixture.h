#pragma once
// A preferences window under test: the settings file in a temporary folder, the proxy password in an
// in-memory credential store, the Select menu, the Command key and the folder chooser answered by the
// test, and every setting of the application object put back afterwards.

#include "app/Main.h"
#include "settings/CredentialStore.h"
#include "ui/preferences/Dlg_Prefs.h"

#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class QTreeWidgetItem;

class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The shared window, built now when none is open.
    Dlg_Prefs* open();
    // Runs pending deletions (a closed window deletes itself).
    static void settle();
    // Lets the credential store answer everything asked so far, as the event loop would.
    void answerStore();
    // The settings file as it is on disk now.
    QByteArray settingsFile() const;
    // The type row of an extension in the Files pane list, or nullptr.
    static QTreeWidgetItem* typeRow(Dlg_Prefs* w, const QString& ext);
    // The row of the map that holds the extension, or 0.
    static int mapRow(const TextGrid& map, const QString& ext);

    QTemporaryDir dir;
    std::shared_ptr<InMemoryCredentialStore> secrets;
    // What the fake services answer.
    int menuTag = -1; // the tag chosen in the Select menu; -1 dismisses it
    bool commandKey = false;
    int commandKeyReads = 0;
    QString chosenFolder; // empty: the chooser is cancelled
    int folderRequests = 0;

private:
    struct Saved;
    std::shared_ptr<Saved> m_saved;
};
