// The windows' crawls run on the test run's engine, as the program's run on the one _Main makes: the
// shell's crawl environment finds it as it finds that one.
#include "app/Startup.h"
#include "support/TestRun.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class ShellEngine : public testing::Environment {
public:
    void SetUp() override { m_named.emplace(TestRun::engine()); }
    void TearDown() override { m_named.reset(); }

private:
    std::optional<ApplicationEngine> m_named;
};

[[maybe_unused]] testing::Environment* const g_registered = testing::AddGlobalTestEnvironment(new ShellEngine);

} // namespace
