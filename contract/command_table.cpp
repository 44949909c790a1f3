#include "contract/command_table.h"

#include <utility>

namespace velmo::shell {

const std::vector<std::string>& CommandTable::known_names() {
  static const std::vector<std::string> names = {
      "is_hidden",
      "set_hidden",
      "open_panel",
      "close_panel",
      "is_panel_open",
      "list_audio_devices",
      "audio_setup",
      "start_audio_capture",
      "start_system_audio",
      "stop_audio_capture",
      "detect_active_meetings",
      "capture_screen",
      "capture_app_window",
      "announce_answer",
  };
  return names;
}

CommandTable CommandTable::with_placeholders() {
  CommandTable table;
  for (const auto& name : known_names()) {
    table.add(name, CommandThread::worker, [name](const Json&) {
      return CommandResult::fail("The command " + name +
                                 " is not available in this build of Velmo. Update Velmo to use it.");
    });
  }
  return table;
}

void CommandTable::add(std::string name, CommandThread thread, CommandBody body) {
  commands_[std::move(name)] = Command{thread, std::move(body)};
}

const Command* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

namespace {

std::string missing(std::string_view key, std::string_view command, std::string_view type) {
  return "The command " + std::string(command) + " needs the argument " + std::string(key) + " as " +
         std::string(type) + ".";
}

const Json* member(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

}  // namespace

Result<std::string> required_string(const Json& args, std::string_view key, std::string_view command) {
  const Json* value = member(args, key);
  if (value == nullptr || !value->is_string())
    return Result<std::string>::fail(missing(key, command, "a text"));
  return Result<std::string>::ok(value->get<std::string>());
}

Result<std::optional<std::string>> optional_string(const Json& args, std::string_view key,
                                                   std::string_view command) {
  using R = Result<std::optional<std::string>>;
  const Json* value = member(args, key);
  if (value == nullptr || value->is_null()) return R::ok(std::nullopt);
  if (!value->is_string()) {
    return R::fail("The command " + std::string(command) + " takes the argument " + std::string(key) +
                   " as a text, or without it.");
  }
  return R::ok(value->get<std::string>());
}

Result<bool> required_bool(const Json& args, std::string_view key, std::string_view command) {
  const Json* value = member(args, key);
  if (value == nullptr || !value->is_boolean())
    return Result<bool>::fail(missing(key, command, "true or false"));
  return Result<bool>::ok(value->get<bool>());
}

}  // namespace velmo::shell
