#pragma once
// What the tests of the GTK binding share: running the main loop until something has happened,
// and running script in a web view.
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>

namespace velmo::shell::testing {

// Iterates the default main context until `done`; false when `limit` passed first.
bool spin_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(20));
void spin_for(std::chrono::milliseconds span);

struct JsAnswer {
  bool done = false;
  bool ok = false;
  std::string text;  // JSON of the value, or the error's message
};

// Runs an async function body in the page (or in another script world) and waits for it.
JsAnswer run_js(WebKitWebView* view, const std::string& body, const char* world = nullptr);

}  // namespace velmo::shell::testing
