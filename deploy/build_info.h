// Identity of this build: the target name and the build time under which builds are published
// and looked up on the file server.
#pragma once

#include <QString>

namespace tessmark {

#if defined(_WIN64)
inline constexpr char BuildTarget[] = "WIN64";
#elif defined(__linux__) && defined(__x86_64__)
inline constexpr char BuildTarget[] = "LINUX64";
#elif defined(__linux__) && defined(__aarch64__)
inline constexpr char BuildTarget[] = "LINUXARM64";
#else
#error "no build target name for this platform"
#endif

// "yyyy-MM-dd HH:mm:ss" in UTC, always 19 characters: the time of the build that followed the
// last change of a product source. The CMake cache value TESSMARK_BUILD_TIME pins it (tests,
// reproducible builds).
extern const char BuildTime[];

// What a command prints for --version: "<program> <version> [<target>版，构建时间 <BuildTime>]".
QString versionLine(const QString& program);

// True when the stored version is newer than the current one: both compared as UTF-8 byte
// strings by unsigned byte value, a prefix being the smaller. The empty string is never newer.
bool isNewerVersion(const QString& stored, const QString& current);

} // namespace tessmark
