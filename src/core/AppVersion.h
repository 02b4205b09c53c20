#pragma once
// The program's version, for the helpers that spell it out and for the application object.

namespace AppVersion {
constexpr int Major = 3;
constexpr int Minor = 4;
constexpr int Bug = 8;
constexpr int NonRelease = 18;
constexpr const char* StageCode = "final";
} // namespace AppVersion
