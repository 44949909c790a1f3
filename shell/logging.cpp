/*
 * Keeps one sink behind a mutex that stays locked while the sink runs, so a sink must not log.
 */
#include "shell/logging.h"

#include <mutex>

namespace velmo::shell {
namespace {
std::mutex g_mutex;
LogSink g_sink;
}  // namespace

void set_log_sink(LogSink sink) {
  std::lock_guard lock(g_mutex);
  g_sink = std::move(sink);
}

void log_warning(std::string_view message) {
  std::lock_guard lock(g_mutex);
  if (g_sink) g_sink(message);
}

}  // namespace velmo::shell
