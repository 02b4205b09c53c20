#pragma once
// The desktop's notice of a log that fails on its own work: a plain warning box while a window
// application runs, the standard error otherwise.

void installLogFailureBox();
