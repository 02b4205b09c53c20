#pragma once
// Moved to the content room; kept so that existing includes still find it.
#include "crawler/content/cURLExtractor.h"
