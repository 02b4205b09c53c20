// Entry point of the test executables that show windows: a QApplication on the offscreen platform.
#include "support/TestRun.h"

// The tests of the windows and the shell run with the application object; the others with the
// application's settings alone, as the floors below the shell know them.
#ifdef HV_TEST_APPLICATION_OBJECT
#include "app/Main.h"
#endif

#include <QApplication>
#include <QtTest/qtestmouse.h>
#include <gtest/gtest.h>

namespace {

// QTest remembers the buttons it has pressed for every later mouse event of the process: a button left
// down turns the next test's pointer moves into drags that enter no widget. A test that leaves one down
// fails here, by name, and the next one starts with the button up.
class ReleasedButtonsCheck : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (QTestPrivate::qtestMouseButtons == Qt::NoButton) return;
        ADD_FAILURE() << "the test ends with a mouse button held down (buttons "
                      << int(QTestPrivate::qtestMouseButtons) << "): release it as the user would";
        QTestPrivate::qtestMouseButtons = Qt::NoButton;
    }
};

} // namespace

int main(int argc, char** argv) {
    // Appended after the result printer, so it hears of a test's end before the printer reports the test.
    ::testing::UnitTest::GetInstance()->listeners().Append(new ReleasedButtonsCheck);
    // As in the program: the web engine, opened later from its module, shares the window system's
    // graphics context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return TestRun::run(
        argc, argv, [](int& c, char** v) { return std::make_unique<QApplication>(c, v); },
        []() -> std::unique_ptr<AppSettings> {
#ifdef HV_TEST_APPLICATION_OBJECT
            return std::make_unique<Main>();
#else
            return std::make_unique<AppSettings>();
#endif
        },
        &TestRun::withEngine);
}
