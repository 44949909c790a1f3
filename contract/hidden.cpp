#include "contract/hidden.h"

#include <atomic>

namespace velmo::shell {
namespace {
// Relaxed is enough: the flag guards nothing else, and readers on worker threads re-read it
// before acting on it.
std::atomic<bool> g_hidden{true};
}  // namespace

bool hidden_flag() { return g_hidden.load(std::memory_order_relaxed); }
void store_hidden_flag(bool hidden) { g_hidden.store(hidden, std::memory_order_relaxed); }

}  // namespace velmo::shell
