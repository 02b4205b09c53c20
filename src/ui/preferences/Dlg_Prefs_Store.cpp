// Loading the application's settings into the window, and the three buttons that end or reset it: OK
// stores every control and saves the settings file, Cancel puts the file-type map back, Factory
// Settings resets the controls and rebuilds the map.

#include "ui/preferences/Dlg_Prefs.h"

#include "app/Main.h"
#include "common/Failures.h"
#include "common/desktop/qvToolboxDesktop.h"
#include "ui/preferences/PrefsRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTreeWidget>

using namespace PrefsRules;

namespace {
// Only the column is checked, so the caller must pass a valid row. A skip grid with fewer than
// three columns reads as empty in the columns it lacks.
QString cellOf(const TextGrid& grid, int row, int column) {
    return column <= grid.colBound() ? grid.at(row, column) : QString();
}
QString flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}
} // namespace

// ---- Loading ------------------------------------------------------------------------------------------------

void Dlg_Prefs::Event_Opening() {
    // The flag covers both the loading and the first showing, so code that tests it can tell these
    // changes from the user's. The settings are loaded before the window becomes visible.
    isOpening = true;
    qvToolbox::Interface_SetButtonHeight(m_Push_Ok);
    qvToolbox::Interface_SetButtonHeight(m_Push_Cancel);
    qvToolbox::Interface_SetButtonHeight(m_Push_FactorSettings);
    LoadSettings();
    setVisible(true);
    isOpening = false;
}

void Dlg_Prefs::LoadSettings() {
    const Main& m = *checkedPtr(App());

    // The backup is taken before anything in the window can touch the map.
    const int n = m.etx_map.rowBound();
    // restoreMap writes this copy back on Cancel. Factory Settings calls LoadMap and not this
    // method, so the backup still holds the map as it was when the settings were loaded.
    Back_up = TextGrid(n, 9);
    for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= 9 && c <= m.etx_map.colBound(); ++c)
            Back_up.at(r, c) = m.etx_map.at(r, c);
    // Separates a backup of an empty map from no backup at all; restoreMap relies on the
    // difference.
    m_backupTaken = true;
    LoadMap();

    m_ED_DownloadFolderPath->setText(m.Prefs_Download_Path);

    const TextGrid& skip = m.Prefs_URL_Skip;
    // Rules are appended to whatever the list holds, so a second load needs resetForReload first,
    // or each rule would appear twice.
    for (int r = 1; r <= skip.rowBound(); ++r) {
        const QString code = cellOf(skip, r, 1);
        appendSkipRow(conditionText(code).value_or(QString()), cellOf(skip, r, 2), numberOf(cellOf(skip, r, 3)) == 1,
                      code);
    }

    // A depth of 500 stands for no limit and is shown as a ticked box; Push_Ok_Pressed writes the
    // same number for it.
    if (m.Prefs_DephLevel == 500) {
        m_CK_DephLevel->setChecked(true);
    } else {
        m_CK_DephLevel->setChecked(false);
        m_Slider_Depth->setValue(int(std::clamp<qint64>(m.Prefs_DephLevel, 0, 30)));
        // A hand-edited depth beyond the slider's range is shown and kept as it is until the user
        // moves the slider.
        if (m.Prefs_DephLevel < 0 || m.Prefs_DephLevel > 30) {
            // This must follow the calls above, because the depth handlers reset
            // m_depthBeyondRange and rewrite the label. A stored 45 puts the slider at 30, shows
            // "45", and OK stores 45 again if nothing was moved.
            m_ST_DephValue->setText(QString::number(m.Prefs_DephLevel));
            m_depthBeyondRange = m.Prefs_DephLevel;
        }
    }
    // Any other value leaves the three buttons as they are, which is why resetForReload picks one
    // beforehand.
    if (m.Prefs_External_Links == 0) m_Radio_NoExternal->setChecked(true);
    if (m.Prefs_External_Links == 1) m_Radio_ExternalNoProcess->setChecked(true);
    if (m.Prefs_External_Links == 2) m_Radio_ExternalProcess->setChecked(true);
    m_CK_Relink->setChecked(m.Prefs_Relink != 0);
    m_CK_DeeperOnly->setChecked(m.Prefs_OnlyDeeperURLs != 0);
    // A bandwidth that matches no slider position leaves the slider where it stands. The time-out
    // below is treated the same way.
    if (const auto position = positionForBandwidth(m.Prefs_Bandwidth)) m_Slider_Bandwidth->setValue(*position);
    // A value that names no row shows no row, and OK then leaves the setting as it is.
    m_Popup_Connections->setCurrentIndex(rowForCode(m.Prefs_Connections - 1, m_Popup_Connections->count()));
    if (const auto row = rowForTimeOut(m.Prefs_TimeOut)) m_PopupTimeOut->setCurrentIndex(*row);
    m_CK_UseProxy->setChecked(m.Prefs_UseProxy == 1);
    m_ED_ProxyUrl->setText(m.Prefs_ProxyServer);
    m_ED_ProxyPort->setText(QString::number(m.Prefs_ProxyPort));
    m_ED_ProxyUserID->setText(m.Prefs_ProxyUserID);
    m_ED_ProxyPassword->setText(m.Prefs_ProxyPassword);
    // At launch the credential store may not have answered yet: the password shows when it does,
    // unless the user has typed one by then.
    if (m.Prefs_ProxyPasswordPending) {
        checkedPtr(App())->Prefs_WhenProxyPasswordRead(this, [this] {
            // setText clears a line edit's modified mark, so the mark is set only by the user's
            // typing. Testing it as well keeps a password that was typed and then deleted from
            // coming back.
            if (!m_ED_ProxyPassword->isModified() && m_ED_ProxyPassword->text().isEmpty())
                m_ED_ProxyPassword->setText(checkedPtr(App())->Prefs_ProxyPassword);
        });
    }
    // The edit text is set instead of a row, so an agent that is not in the list is shown as it
    // is.
    m_ED_UserAgent->setEditText(m.Prefs_UserAgent);
    m_CK_Size1->setChecked(m.Prefs_FileSize1 == 1);
    // The stored rule is itself the row number, and the pop-up's count lets rowForCode tell which
    // numbers name a row.
    m_Popup_Size1->setCurrentIndex(rowForCode(m.Prefs_FileSize1Rule, m_Popup_Size1->count()));
    m_ED_Size1->setText(QString::number(m.Prefs_FileSize1Size));
    m_Popup_SizeUnit1->setCurrentIndex(rowForCode(m.Prefs_FileSize1Unit, m_Popup_SizeUnit1->count()));
    m_CK_Size2->setChecked(m.Prefs_FileSize2 == 1);
    m_Popup_Size2->setCurrentIndex(rowForCode(m.Prefs_FileSize2Rule, m_Popup_Size2->count()));
    m_ED_Size2->setText(QString::number(m.Prefs_FileSize2Size));
    m_Popup_SizeUnit2->setCurrentIndex(rowForCode(m.Prefs_FileSize2Unit, m_Popup_SizeUnit2->count()));
    m_CK_RebuildHierarchy->setChecked(m.Prefs_RebuildHierarchy == 1);
    m_Popup_FileHandling->setCurrentIndex(rowForCode(m.Prefs_FileHandling, m_Popup_FileHandling->count()));
    m_CK_LogTransactions->setChecked(m.Prefs_LogTransactions == 1);
    m_CK_LogURLs->setChecked(m.Prefs_LogURLs == 1);
    m_CK_LogCookies->setChecked(m.Prefs_LogCookies == 1);
    m_CK_LogEmails->setChecked(m.Prefs_LogEmails == 1);
    m_CK_LogAllContents->setChecked(m.Prefs_LogAllContents == 1);
    m_CK_LogDebugInfo->setChecked(m.Prefs_LogDebugInfo == 1);
    m_CK_CheckUpdatesAtLaunch->setChecked(m.Prefs_CheckForUpdatesAtLaunch == 1);
}

// Prepares the controls for another LoadSettings, which appends skip rules and passes over unknown
// values; without this, the previous contents would show through.
void Dlg_Prefs::resetForReload() {
    // The controls that loading leaves alone for a value it does not know go back to their built state.
    m_LB_SkipList->clear();
    // Called directly so that the rule editor and its buttons are emptied along with the list.
    LB_SkipList_SelectionChanged();
    m_Radio_NoExternal->setChecked(true);
    m_Slider_Bandwidth->setValue(100);
    m_PopupTimeOut->setCurrentIndex(0);
    m_depthBeyondRange.reset();
}

// ---- OK ----------------------------------------------------------------------------------------------------

void Dlg_Prefs::Push_Ok_Pressed() {
    Main& m = *checkedPtr(App());

    // The two maps have the same rows unless the application's map was rebuilt behind the window's back;
    // the working copy is what the user saw and confirmed.
    if (m.etx_map.rowBound() != etx_map.rowBound() || m.etx_map.colBound() < 9)
        m.etx_map.redim(etx_map.rowBound(), std::max(9, m.etx_map.colBound()));
    // The first nine columns of each row are replaced by what the window holds; further columns
    // are not written by this loop.
    for (int r = 1; r <= etx_map.rowBound(); ++r)
        for (int c = 1; c <= 9; ++c)
            m.etx_map.at(r, c) = etx_map.at(r, c);

    // The stored rules are emptied and rebuilt from the list, so removed rules disappear and the
    // order is the one shown.
    m.Prefs_URL_Skip.redim(0, 3);
    for (int i = 0; i < m_LB_SkipList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = m_LB_SkipList->topLevelItem(i);
        const int r = m.Prefs_URL_Skip.appendRow();
        // The code from column 15 is stored and not the visible condition, whose text depends on
        // the language. A code without a known condition is written back as well.
        m.Prefs_URL_Skip.at(r, 1) = withoutControlBreaks(row->text(15));
        m.Prefs_URL_Skip.at(r, 2) = withoutControlBreaks(row->text(1));
        m.Prefs_URL_Skip.at(r, 3) = flag(row->checkState(0) == Qt::Checked);
    }

    // A ticked box wins over the slider and stores 500. Otherwise a kept depth such as 45 comes
    // before the slider's value.
    if (m_CK_DephLevel->isChecked())
        m.Prefs_DephLevel = 500;
    else
        m.Prefs_DephLevel = m_depthBeyondRange.value_or(m_Slider_Depth->value());
    m.Prefs_Download_Path = withoutControlBreaks(m_ED_DownloadFolderPath->text());
    // If none of the three buttons is checked, the earlier setting stays.
    if (m_Radio_NoExternal->isChecked())
        m.Prefs_External_Links = 0;
    else if (m_Radio_ExternalNoProcess->isChecked())
        m.Prefs_External_Links = 1;
    else if (m_Radio_ExternalProcess->isChecked())
        m.Prefs_External_Links = 2;
    m.Prefs_Relink = m_CK_Relink->isChecked() ? 1 : 0;
    m.Prefs_OnlyDeeperURLs = m_CK_DeeperOnly->isChecked() ? 1 : 0;
    // A position without a bandwidth of its own leaves the setting unchanged, as does a time-out
    // row without a value further down.
    if (const auto ms = bandwidthForPosition(m_Slider_Bandwidth->value())) m.Prefs_Bandwidth = *ms;
    // A pop-up that shows no row leaves its setting as it is: a hand-edited value never becomes 0
    // connections or a rule of -1.
    if (m_Popup_Connections->currentIndex() >= 0)
        m.Prefs_Connections = numberOf(m_Popup_Connections->currentText());
    if (const auto seconds = timeOutForRow(m_PopupTimeOut->currentIndex())) m.Prefs_TimeOut = *seconds;
    // The proxy's address, port and login are stored even when it is off, so turning it on later
    // finds them again.
    m.Prefs_UseProxy = m_CK_UseProxy->isChecked() ? 1 : 0;
    m.Prefs_ProxyServer = withoutControlBreaks(m_ED_ProxyUrl->text());
    m.Prefs_ProxyPort = numberOf(m_ED_ProxyPort->text());
    // Spaces around the user ID and password are removed, so a password cannot begin or end with a
    // space.
    m.Prefs_ProxyUserID = withoutControlBreaks(m_ED_ProxyUserID->text()).trimmed();
    m.Prefs_ProxyPassword = withoutControlBreaks(m_ED_ProxyPassword->text()).trimmed();
    m.Prefs_UserAgent = withoutControlBreaks(m_ED_UserAgent->currentText());
    m.Prefs_FileSize1 = m_CK_Size1->isChecked() ? 1 : 0;
    // The row index is stored as the rule, the counterpart of rowForCode when loading. The units
    // and the file handling work the same way.
    if (m_Popup_Size1->currentIndex() >= 0) m.Prefs_FileSize1Rule = m_Popup_Size1->currentIndex();
    m.Prefs_FileSize1Size = numberOf(m_ED_Size1->text());
    if (m_Popup_SizeUnit1->currentIndex() >= 0) m.Prefs_FileSize1Unit = m_Popup_SizeUnit1->currentIndex();
    m.Prefs_FileSize2 = m_CK_Size2->isChecked() ? 1 : 0;
    if (m_Popup_Size2->currentIndex() >= 0) m.Prefs_FileSize2Rule = m_Popup_Size2->currentIndex();
    m.Prefs_FileSize2Size = numberOf(m_ED_Size2->text());
    if (m_Popup_SizeUnit2->currentIndex() >= 0) m.Prefs_FileSize2Unit = m_Popup_SizeUnit2->currentIndex();
    m.Prefs_RebuildHierarchy = m_CK_RebuildHierarchy->isChecked() ? 1 : 0;
    if (m_Popup_FileHandling->currentIndex() >= 0) m.Prefs_FileHandling = m_Popup_FileHandling->currentIndex();
    m.Prefs_LogTransactions = m_CK_LogTransactions->isChecked() ? 1 : 0;
    m.Prefs_LogURLs = m_CK_LogURLs->isChecked() ? 1 : 0;
    m.Prefs_LogCookies = m_CK_LogCookies->isChecked() ? 1 : 0;
    m.Prefs_LogEmails = m_CK_LogEmails->isChecked() ? 1 : 0;
    m.Prefs_LogAllContents = m_CK_LogAllContents->isChecked() ? 1 : 0;
    m.Prefs_LogDebugInfo = m_CK_LogDebugInfo->isChecked() ? 1 : 0;
    m.Prefs_CheckForUpdatesAtLaunch = m_CK_CheckUpdatesAtLaunch->isChecked() ? 1 : 0;

    // Saving comes after every control has been stored, since a setting assigned later would miss
    // the file. The window is finished and closed only then.
    m.Prefs_Save();
    finish();
    close();
}

// ---- Cancel and the other ends ----------------------------------------------------------------------------

void Dlg_Prefs::restoreMap() {
    // Without this test, a call before loading would replace the application's map with whatever
    // Back_up holds at that point.
    if (!m_backupTaken) return;
    Main& m = *checkedPtr(App());
    // A new grid of the backup's size takes the map's place, so a map that was rebuilt with
    // another number of rows is undone too.
    m.etx_map = TextGrid(Back_up.rowBound(), 9);
    for (int r = 1; r <= Back_up.rowBound(); ++r)
        for (int c = 1; c <= 9; ++c)
            m.etx_map.at(r, c) = Back_up.at(r, c);
}

void Dlg_Prefs::Push_Cancel_Pressed() {
    // The other settings are written only by OK, so dropping the controls' state is enough for
    // them. The map needs restoring because Factory Settings changes it in the application itself.
    restoreMap();
    finish();
    close();
}

// ---- Factory Settings ------------------------------------------------------------------------------------------

void Dlg_Prefs::Push_FactorSettings_Pressed() {
    // From here on only controls change, and the settings follow when OK is pressed; the map at
    // the end is the exception. The skip rules and the proxy's address and login are left alone.
    m_CK_DephLevel->setChecked(true);
    m_Radio_NoExternal->setChecked(true);
    m_CK_Relink->setChecked(true);
    m_CK_DeeperOnly->setChecked(false);
    m_Slider_Bandwidth->setValue(100);
    // Row 5 is the row that a stored value of 6 connections asks for when loading.
    m_Popup_Connections->setCurrentIndex(5);
    m_PopupTimeOut->setCurrentIndex(0);
    m_CK_UseProxy->setChecked(false);
    // Taking the first entry requires that the list is not empty.
    m_ED_UserAgent->setEditText(userAgentList().first());
    m_CK_Size1->setChecked(false);
    // The size rules get their values although both boxes are off, so ticking a box later starts
    // from these.
    m_Popup_Size1->setCurrentIndex(3);
    m_ED_Size1->setText(QStringLiteral("200"));
    m_Popup_SizeUnit1->setCurrentIndex(1);
    m_CK_Size2->setChecked(false);
    m_Popup_Size2->setCurrentIndex(1);
    m_ED_Size2->setText(QStringLiteral("1"));
    m_Popup_SizeUnit2->setCurrentIndex(2);
    m_CK_RebuildHierarchy->setChecked(true);
    m_Popup_FileHandling->setCurrentIndex(0);
    m_CK_LogTransactions->setChecked(true);
    m_CK_LogURLs->setChecked(false);
    m_CK_LogCookies->setChecked(false);
    m_CK_LogEmails->setChecked(false);
    m_CK_LogAllContents->setChecked(false);
    m_CK_LogDebugInfo->setChecked(false);
    m_CK_CheckUpdatesAtLaunch->setChecked(true);
    // Only the path is put together, with the platform's separators; the folder is neither created
    // nor looked for here.
    m_ED_DownloadFolderPath->setText(QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/Downloads")));
    // The application's map is reset first because LoadMap copies from it. The working copy and
    // its ticks are replaced, and Cancel can still bring back the earlier map from the backup.
    checkedPtr(App())->Map_Init();
    LoadMap();
}
