#pragma once
// Kept apart because X11's headers define names (Status, Window) that clash with ours.
#include <gdk/gdk.h>

#include <cstdint>
#include <optional>

namespace velmo::shell {

std::optional<std::uint64_t> x11_window_id(GdkWindow* window);

}  // namespace velmo::shell
