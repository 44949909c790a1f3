#pragma once
// The major version of the running macOS, read from `sw_vers -productVersion`; 0 when the tool
// is missing or its answer is not a version (always so on Linux). May block while the tool runs:
// call it from a worker thread, never from the main loop.
#include <cstdint>
#include <string_view>

namespace velmo::shell {

std::uint32_t macos_major();
std::uint32_t parse_major_version(std::string_view tool_output);

}  // namespace velmo::shell
