#pragma once
// Every test process runs headless with a temporary home: HOME and the XDG folders point into a
// QTemporaryDir made before the application object exists, so no test touches the real user's files.

#include <QString>

namespace TestEnvironment {
// The temporary home of this test process.
QString homePath();
}  // namespace TestEnvironment
