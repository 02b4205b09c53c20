/*
 * Gives each lists window test the same starting point and undoes its effects on the shared
 * application object. SetUp copies the window's settings into m_state, clears them and installs
 * one screen; TearDown removes the window first and writes the copies back last. The helpers read
 * three separate places: rows the open window, entries the application's grid, savedLines the
 * settings file, so a test can tell which of them a change has reached. Tests fill the grid with
 * addEntry before openLists builds the window.
 */
#include "ListsFixture.h"

#include <QFile>
#include <QTreeWidgetItem>

// SetUp fills this by position, so the order of the fields has to match the order of the values
// there.
struct ListsWindowTest::Saved {
    qint64 left, top, width, height, sortColumn, sortDirection;
    QString widths;
};

void ListsWindowTest::SetUp() {
    WindowTest::SetUp();
    Main& m = *App();
    m_state = std::make_shared<Saved>(Saved{m.Prefs_ListWindow_Left, m.Prefs_ListWindow_Top,
                                            m.Prefs_ListWindow_Width, m.Prefs_ListWindow_Height,
                                            m.Prefs_ListWindow_ListSortColumn,
                                            m.Prefs_ListWindow_ListSortDirection,
                                            m.Prefs_ListWindow_ListColumnWidths});
    // Four zeros are the state of a first run, which the window turns into its default place and
    // size.
    m.Prefs_ListWindow_Left = m.Prefs_ListWindow_Top = m.Prefs_ListWindow_Width = m.Prefs_ListWindow_Height = 0;
    m.Prefs_ListWindow_ListSortColumn = m.Prefs_ListWindow_ListSortDirection = 0;
    m.Prefs_ListWindow_ListColumnWidths.clear();
    useScreens({QRect(0, 25, 1280, 775)});
}

void ListsWindowTest::TearDown() {
    // Deleted, not closed: a close would save into the settings of the next test.
    delete Dlg_Lists::existing();
    qvToolbox::setScreenProvider({});
    WindowTest::TearDown();
    // Put back after the base class has finished, so nothing its TearDown does to these fields can
    // last.
    Main& m = *App();
    const Saved& s = *m_state;
    m.Prefs_ListWindow_Left = s.left;
    m.Prefs_ListWindow_Top = s.top;
    m.Prefs_ListWindow_Width = s.width;
    m.Prefs_ListWindow_Height = s.height;
    m.Prefs_ListWindow_ListSortColumn = s.sortColumn;
    m.Prefs_ListWindow_ListSortDirection = s.sortDirection;
    m.Prefs_ListWindow_ListColumnWidths = s.widths;
}

Dlg_Lists* ListsWindowTest::openLists(Dlg_Harvelon* parent) {
    // Set before instance() so that it is in place while the window is built; the default null
    // also clears a parent recorded earlier.
    App()->ParentWindow = parent;
    return Dlg_Lists::instance();
}

void ListsWindowTest::addEntry(const QString& url, const QString& name, const QString& flag) {
    TextGrid& lists = App()->Prefs_URL_List;
    const int r = lists.appendRow();
    lists.set(r, 1, url);
    lists.set(r, 2, name);
    lists.set(r, 3, flag);
}

QStringList ListsWindowTest::rows(const Dlg_Lists* lists) {
    QStringList out;
    const AddressListBox* box = lists->LB_Addresses();
    for (int i = 0; i < box->rowCount(); ++i) {
        const QTreeWidgetItem* item = box->row(i);
        out << item->text(0) + u'|' + item->text(1) + u'|' +
                   (item->checkState(0) == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0"));
    }
    return out;
}

QStringList ListsWindowTest::entries() {
    QStringList out;
    const TextGrid& lists = App()->Prefs_URL_List;
    // Rows and columns of the grid are counted from 1 and rowBound is itself a valid row, hence
    // the <=.
    for (int r = 1; r <= lists.rowBound(); ++r)
        out << lists.at(r, 1) + u'|' + lists.at(r, 2) + u'|' + lists.at(r, 3);
    return out;
}

QString ListsWindowTest::settingsPath() const {
    return dir.path() + QStringLiteral("/Preferences");
}

QStringList ListsWindowTest::savedLines() const {
    QFile file(settingsPath());
    // A missing file gives this one line, which keeps it apart from a file without list entries,
    // for which the result is empty.
    if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("<no file>")};
    QStringList out;
    // The prefix is ten characters with its tab, so mid(10) starts at the first field.
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n'))
        if (line.startsWith(QLatin1String("/URLList=\t")))
            out << line.mid(10).split(u'\t').join(u'|');
    return out;
}

void ListsWindowTest::select(Dlg_Lists* lists, const QList<int>& rowIndexes) {
    AddressListBox* box = lists->LB_Addresses();
    // Selecting a row adds to the selection, so the old one has to go first; an empty rowIndexes
    // leaves nothing selected.
    box->clearSelection();
    for (int r : rowIndexes)
        box->row(r)->setSelected(true);
}

void ListsWindowTest::useScreens(const QList<QRect>& usable) {
    QList<qvToolbox::ScreenArea> screens;
    for (const QRect& r : usable)
        screens.append({r.adjusted(0, -25, 0, 0), r});
    // The lambda owns a copy of the list, because it is called long after this function has
    // returned. The default area (0, 25, 1280, 775) is reported with the full area (0, 0, 1280,
    // 800).
    qvToolbox::setScreenProvider([screens] { return screens; });
}
