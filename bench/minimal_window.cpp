// The yardstick of the start-up benchmark: the least a Qt Widgets program shows as its main window (a menu
// bar, a tool bar and a tree view), started and measured the same way as the program itself.
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QToolBar>
#include <QTreeView>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("untitled"));
    for (const char* title : {"File", "Edit", "View", "Help"}) {
        QMenu* menu = window.menuBar()->addMenu(QString::fromLatin1(title));
        menu->addAction(QStringLiteral("Open"));
        menu->addAction(QStringLiteral("Close"));
    }
    QToolBar* tools = window.addToolBar(QStringLiteral("Tools"));
    for (const char* text : {"Start", "Stop", "Pause"})
        tools->addAction(QString::fromLatin1(text));
    QStandardItemModel model(0, 3);
    model.setHorizontalHeaderLabels(
        {QStringLiteral("Address"), QStringLiteral("Status"), QStringLiteral("Size")});
    QTreeView tree;
    tree.setModel(&model);
    window.setCentralWidget(&tree);
    window.resize(800, 500);
    window.show();
    return app.exec();
}
