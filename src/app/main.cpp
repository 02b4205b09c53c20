// Process entry: provisional shell until the start-up sequence lands.
#include "app/core/Main.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    Main app;
    QMainWindow w;
    w.setWindowTitle("untitled");
    w.resize(640, 437);
    w.show();
    return qapp.exec();
}
