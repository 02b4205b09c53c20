#pragma once
// Opening the user guide with the system's program.

#include <QString>

namespace HelpGuide {

// Opens the guide at path; when the system cannot open it (no opener, or the opener fails), an alert
// says so and where the guide is, so that the user can open it by hand.
void open(const QString& path);

} // namespace HelpGuide
