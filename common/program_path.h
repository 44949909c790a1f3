#pragma once
// Where the running program's own file is, so that it finds what is installed beside it
// wherever the package put it.
#include <filesystem>

namespace velmo {

// The program's file with links resolved; empty when the system cannot tell.
std::filesystem::path program_path();

}  // namespace velmo
