// Entry point of the test executables of the floors below the desktop: a QCoreApplication, so that a
// test which needs a display (or a window class) cannot pass here by accident.
#include "support/TestRun.h"

int main(int argc, char** argv) {
    return TestRun::run(
        argc, argv, [](int& c, char** v) { return std::make_unique<QCoreApplication>(c, v); },
        [] { return std::make_unique<AppSettings>(); });
}
