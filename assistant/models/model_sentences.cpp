/*
 * Turns the ways a download can fail into sentences for the user, and checks that a ModelSpec is
 * well formed. The functions keep no state and touch no files: they work from the spec and the
 * details handed to them. Most sentences begin with could_not, name the cause, and end with what
 * the user can do. description_fault is the one that judges; its path check keeps a model's files
 * inside the model's folder, so it has to come before a path is used.
 */
#include "assistant/models/model_sentences.h"

namespace velmo::assistant {
namespace {

// Ends in a colon and a space, so the cause follows directly: "The speech model could not be
// downloaded: ".
std::string could_not(const ModelSpec& spec) {
  return capitalised(spec.title) + " could not be downloaded: ";
}

// Upper case is refused, as file_sha256 gives lower case. Empty text passes, so callers compare
// the length first.
bool is_hex(std::string_view text) {
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// A path inside the repository: relative, no empty, "." or ".." segment.
bool is_inner_path(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.back() == '/') return false;
  // For "onnx/config.json" the segments are 0 to 4 and 5 to 16; begin then becomes 17, past the
  // length of 16, and the loop ends. Without a further slash, find gives npos and min turns it
  // into the end of the path.
  for (std::size_t begin = 0; begin <= path.size();) {
    const std::size_t end = std::min(path.find('/', begin), path.size());
    const std::string_view segment = path.substr(begin, end - begin);
    if (segment.empty() || segment == "." || segment == "..") return false;
    begin = end + 1;
  }
  // A zero byte would end the path early once it is passed on as a C string, so the system would
  // see another name than the one checked here.
  return path.find('\0') == std::string_view::npos;
}

}  // namespace

// Puts the article in front and leaves the title as it is: "speech model" becomes "The speech
// model".
std::string capitalised(const std::string& title) { return "The " + title; }

// Gives the sentence for the first fault found, in the order repository, revision, files, or
// nothing when all of them pass.
std::optional<std::string> description_fault(const ModelSpec& spec) {
  std::string what;
  const auto slash = spec.repo.find('/');
  // Exactly one slash with text on both sides: "whisper-base", "/name", "owner/" and "a/b/c" fail.
  // is_inner_path also refuses "../name", since the repository becomes part of a folder's name and
  // of a URL.
  if (slash == std::string::npos || slash == 0 || slash + 1 == spec.repo.size() ||
      spec.repo.find('/', slash + 1) != std::string::npos || !is_inner_path(spec.repo)) {
    what = "the repository \"" + spec.repo + "\" is not owner/name";
  } else if (spec.revision.size() != 40 || !is_hex(spec.revision)) {
    what = "the revision \"" + spec.revision + "\" is not a commit's 40 hex digits";
  } else {
    for (const auto& file : spec.files) {
      // Names ending in ".part" are kept for unfinished downloads; a model file called that could
      // collide with the part of another file.
      if (!is_inner_path(file.path) || file.path.ends_with(".part")) {
        what = "the file name \"" + file.path + "\" is not a plain path inside the repository";
      } else if (file.sha256.size() != 64 || !is_hex(file.sha256)) {
        what = "the SHA-256 of " + file.path + " is not 64 lower-case hex digits";
      }
      if (!what.empty()) break;
    }
  }
  if (what.empty()) return std::nullopt;
  return could_not(spec) + "velmo-assistant describes it wrongly (" + what +
         "). Please report this fault in velmo-assistant.";
}

// Names the model's folder because the advice is to put the files there by hand.
std::string status_sentence(const ModelSpec& spec, std::string_view file, long status,
                            const std::filesystem::path& dir) {
  return could_not(spec) + "the Hugging Face hub answered " + std::to_string(status) + " for file " +
         std::string(file) + " of " + spec.repo +
         ". Check the internet connection or put the model's files into " + dir.string() +
         " by hand (README, \"" + capitalised(spec.title) + "\").";
}

std::string unreachable_sentence(const ModelSpec& spec, const std::string& endpoint,
                                 const std::string& detail) {
  return could_not(spec) + "velmo-assistant could not reach the Hugging Face hub at " + endpoint + " (" +
         detail + "). Check the internet connection; velmo-assistant tries again when it needs the model.";
}

// The detail is the transfer's own message, set in brackets so that its wording needn't fit the
// sentence.
std::string broken_sentence(const ModelSpec& spec, std::string_view file, const std::string& detail) {
  return could_not(spec) + "the connection to the Hugging Face hub kept breaking off while fetching file " +
         std::string(file) + " of " + spec.repo + " (" + detail +
         "). Check the internet connection; velmo-assistant continues where it stopped when it needs the "
         "model.";
}

std::string damaged_sentence(const ModelSpec& spec, std::string_view file) {
  return could_not(spec) + "file " + std::string(file) + " of " + spec.repo +
         " arrived damaged. velmo-assistant tries again when it is restarted or when it needs the model.";
}

std::string room_sentence(const ModelSpec& spec, const std::filesystem::path& dir,
                          std::uint64_t missing_bytes) {
  // Rounds up in units of 1000000 bytes: 1500000 gives 2 and 1000000 gives 1. Nothing missing
  // still gives 1, so the user never reads "0 MB". Adding the remainder separately can't overflow,
  // as adding 999999 before the division could.
  const std::uint64_t megabytes =
      std::max<std::uint64_t>(1, missing_bytes / 1'000'000 + (missing_bytes % 1'000'000 != 0));
  return "There is no room for the " + spec.title + " in " + dir.string() + ": it needs " +
         std::to_string(megabytes) + " MB more. Free some space and restart velmo-assistant.";
}

// For a folder that can't be made, so the advice points to its parent; write_sentence is for one
// that exists but can't be written.
std::string folder_sentence(const ModelSpec& spec, const std::filesystem::path& dir,
                            const std::string& detail) {
  return could_not(spec) + "velmo-assistant could not make the folder " + dir.string() + " (" + detail +
         "). Check that its parent folder is yours and writable, then restart velmo-assistant.";
}

std::string write_sentence(const ModelSpec& spec, const std::filesystem::path& dir,
                           const std::string& detail) {
  return could_not(spec) + "velmo-assistant could not write into " + dir.string() + " (" + detail +
         "). Check that the folder is yours and writable, then restart velmo-assistant.";
}

}  // namespace velmo::assistant
