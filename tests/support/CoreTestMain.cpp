// Entry point of the test executables of the floors below the desktop: a QCoreApplication, so that a
// test which needs a display (or a window class) cannot pass here by accident. The floors that crawl
// (HV_TEST_CRAWL_ENGINE) run their tests inside the run's crawl engine; the settings and content floors
// link none.
#include "support/TestRun.h"

int main(int argc, char** argv) {
    return TestRun::run(
        argc, argv, [](int& c, char** v) { return std::make_unique<QCoreApplication>(c, v); },
        [] { return std::make_unique<AppSettings>(); },
#ifdef HV_TEST_CRAWL_ENGINE
        &TestRun::withEngine
#else
        {}
#endif
    );
}
