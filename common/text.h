#pragma once
// Small text helpers every subsystem uses. ASCII only: the rules they serve (addresses, command
// output, form fields) are ASCII, and bytes of UTF-8 text pass through untouched.
#include <string>
#include <string_view>

namespace velmo {

// The text without leading and trailing white space (space, \t, \n, \v, \f, \r). The result
// views `text`: keep what it views alive, or copy it into a string.
std::string_view trim(std::string_view text);

// The text with ASCII capitals made small.
std::string to_lower(std::string_view text);

}  // namespace velmo
