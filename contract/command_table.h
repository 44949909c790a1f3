#pragma once
// The commands the front end can call, by exact name. Each subsystem registers its own bodies;
// a name that is known but not built into this program answers with a sentence saying so.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace velmo::shell {

using Json = nlohmann::json;
using CommandResult = Result<Json>;
using CommandBody = std::function<CommandResult(const Json& args)>;

enum class CommandThread {
  main,      // answered synchronously on the main thread, inside the dispatcher
  worker,    // one task on the command pool; quick: it may wait for the main loop, never for a device
  blocking,  // one task on the pool for blocking work (device start, screenshots, process listing)
};

struct Command {
  CommandThread thread = CommandThread::worker;
  CommandBody body;
};

class CommandTable {
 public:
  // Every command name the program knows, in the order of the command surface.
  static const std::vector<std::string>& known_names();

  // Creates a table in which every known name answers "not available in this build".
  static CommandTable with_placeholders();

  void add(std::string name, CommandThread thread, CommandBody body);
  const Command* find(std::string_view name) const;

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

// Argument readers. Each failure is one sentence naming the argument and the command.
Result<std::string> required_string(const Json& args, std::string_view key, std::string_view command);
Result<std::optional<std::string>> optional_string(const Json& args, std::string_view key,
                                                   std::string_view command);
Result<bool> required_bool(const Json& args, std::string_view key, std::string_view command);

}  // namespace velmo::shell
