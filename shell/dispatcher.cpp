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
  if (found->thread == CommandThread::main) {
    reply(run_guarded(*found, command, args));
    return;
  }
  pool_.submit([found, command, args = std::move(args), reply = std::move(reply)] {
    reply(run_guarded(*found, command, args));
  });
}

}  // namespace velmo::shell
