#pragma once
// A front end made of test pages, served like the real one, for the binding's tests.
#include <map>
#include <string>

#include "shell/embedded_files.h"

namespace velmo::shell::testing {

// `pages` maps paths ("index.html") to their text. The bridge scripts are the real ones.
const EmbeddedFrontEnd& make_test_front_end(const std::map<std::string, std::string>& pages);

}  // namespace velmo::shell::testing
