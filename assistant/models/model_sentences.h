#pragma once
// What a model download tells the user when it cannot go on: each a full sentence that says what
// to do. Internal to velmo_assistant_models.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "assistant/models/model_download.h"

namespace velmo::assistant {

// "speech model" -> "The speech model"
std::string capitalised(const std::string& title);

// Why velmo-assistant's own description of a model cannot be downloaded, if it cannot.
std::optional<std::string> description_fault(const ModelSpec& spec);

std::string status_sentence(const ModelSpec& spec, std::string_view file, long status,
                            const std::filesystem::path& dir);
std::string unreachable_sentence(const ModelSpec& spec, const std::string& endpoint,
                                 const std::string& detail);
std::string broken_sentence(const ModelSpec& spec, std::string_view file, const std::string& detail);
std::string damaged_sentence(const ModelSpec& spec, std::string_view file);
std::string room_sentence(const ModelSpec& spec, const std::filesystem::path& dir,
                          std::uint64_t missing_bytes);
std::string folder_sentence(const ModelSpec& spec, const std::filesystem::path& dir,
                            const std::string& detail);
std::string write_sentence(const ModelSpec& spec, const std::filesystem::path& dir,
                           const std::string& detail);

}  // namespace velmo::assistant
