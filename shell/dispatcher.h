#pragma once
// Routes one call from the page to its command: main-thread commands are answered before
// `dispatch` returns, every other command runs as one task on the worker pool. Every call is
// answered exactly once, through `reply`, on whichever thread finished it.
#include <functional>
#include <string>

#include "shell/command_table.h"
#include "shell/worker_pool.h"

namespace velmo::shell {

using Reply = std::function<void(CommandResult)>;

class Dispatcher {
 public:
  Dispatcher(CommandTable table, WorkerPool& pool) : table_(std::move(table)), pool_(pool) {}

  void dispatch(const std::string& command, Json args, Reply reply) const;

 private:
  CommandTable table_;
  WorkerPool& pool_;
};

}  // namespace velmo::shell
