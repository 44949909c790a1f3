#pragma once
// Files served as they are: the built web app and the guide's media.
#include <httplib.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace velmo::assistant {

// The file under `root` that an address names, when it is one; never a path outside root.
std::optional<std::filesystem::path> file_for(const std::filesystem::path& root, std::string_view address);

// Sends `file` with its type and `cache` as Cache-Control; false when it cannot be read.
bool send_file(httplib::Response& res, const std::filesystem::path& file, const char* cache);

}  // namespace velmo::assistant
