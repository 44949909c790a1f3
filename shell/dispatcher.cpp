#include "shell/dispatcher.h"

#include <exception>

namespace velmo::shell {
namespace {

CommandResult run_guarded(const Command& command, const std::string& name, const Json& args) {
  // A body that throws must still answer its call, and the exception must not reach the pool.
  try {
    return command.body(args);
  } catch (const std::exception& e) {
    return CommandResult::fail("The command " + name + " failed unexpectedly: " + e.what());
  } catch (...) {
    return CommandResult::fail("The command " + name + " failed unexpectedly.");
  }
}

}  // namespace

void Dispatcher::dispatch(const std::string& command, Json args, Reply reply) const {
  const Command* found = table_.find(command);
  if (found == nullptr) {
    reply(CommandResult::fail("Velmo has no command named \"" + command + "\"."));
    return;
  }
  // One rule for every command: no arguments means an empty object, and anything else that is
  // not an object is refused, so a malformed call never reads as "no arguments" (stop everything).
  if (args.is_null()) args = Json::object();
  if (!args.is_object()) {
    reply(CommandResult::fail("The command " + command +
                              " takes its arguments as an object of named values. Reload the window."));
    return;
  }
  if (found->thread == CommandThread::main) {
    reply(run_guarded(*found, command, args));
    return;
  }
  WorkerPool& pool = found->thread == CommandThread::blocking ? blocking_ : commands_;
  pool.submit([found, command, args = std::move(args), reply = std::move(reply)] {
    reply(run_guarded(*found, command, args));
  });
}

}  // namespace velmo::shell
