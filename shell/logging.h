#pragma once
// The shell writes no log of its own. Its few warnings go through this facade, which has no
// sink unless one is installed (tests install one to see them).
#include <functional>
#include <string_view>

namespace velmo::shell {

using LogSink = std::function<void(std::string_view message)>;

void set_log_sink(LogSink sink);
void log_warning(std::string_view message);

}  // namespace velmo::shell
