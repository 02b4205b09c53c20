// Entry point of the test executables that show windows: a QApplication on the offscreen platform.
#include "support/TestRun.h"

#include <QApplication>

int main(int argc, char** argv) {
    return TestRun::run(argc, argv, [](int& c, char** v) { return std::make_unique<QApplication>(c, v); });
}
