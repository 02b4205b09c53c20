#pragma once
// The transfer library is opened on a crawl's first transfer (see CurlOnDemand.cpp).

#include <string>

// Opens the library if not yet: false, with why, when it or one of its entry points is missing. Its entry
// points may be called only after a true answer.
bool curlAvailable(std::string* why = nullptr);
