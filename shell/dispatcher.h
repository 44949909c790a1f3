#pragma once
// Routes one call from the page to its command: main-thread commands are answered before
// `dispatch` returns, every other command runs as one task on the command pool, or on the pool
// for blocking work when it waits for devices or other programs. Every call is answered exactly
// once, through `reply`, on whichever thread finished it.
#include <functional>
#include <string>

#include "contract/command_table.h"
#include "shell/worker_pool.h"

namespace velmo::shell {

using Reply = std::function<void(CommandResult)>;

class Dispatcher {
 public:
  Dispatcher(CommandTable table, WorkerPool& commands, WorkerPool& blocking)
      : table_(std::move(table)), commands_(commands), blocking_(blocking) {}

  void dispatch(const std::string& command, Json args, Reply reply) const;

 private:
  CommandTable table_;
  WorkerPool& commands_;
  WorkerPool& blocking_;
};

}  // namespace velmo::shell
