/*
 * Lets a test drive WebKit's asynchronous calls as plain sequential code. run_js starts the script
 * with its answer as the callback's user data, then spin_until turns the default main context
 * until on_js_done has filled that answer in.
 */
#include "shell/gtk_test_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace velmo::shell::testing {
namespace {

void on_js_done(GObject* view, GAsyncResult* result, gpointer data) {
  auto* answer = static_cast<JsAnswer*>(data);
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) {
    answer->ok = true;
    // JSON has no form for undefined, so it is spelled out here; a value that yields no JSON at
    // all becomes "null" below.
    gchar* json = jsc_value_is_undefined(value) ? g_strdup("undefined") : jsc_value_to_json(value, 0);
    answer->text = json ? json : "null";
    g_free(json);
    g_object_unref(value);
  } else {
    answer->text = error ? error->message : "";
    if (error) g_error_free(error);
  }
  answer->done = true;
}

}  // namespace

bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // FALSE keeps the iteration from blocking, so the limit is still checked when no event
    // arrives; the short sleep stops the loop from spinning at full speed.
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void spin_for(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  // The limit is one second longer than the span, so the condition, not the limit, normally ends
  // the wait.
  spin_until([&] { return std::chrono::steady_clock::now() > end; }, span + std::chrono::seconds(1));
}

JsAnswer run_js(WebKitWebView* view, const std::string& body, const char* world) {
  JsAnswer answer;
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, world, nullptr, nullptr,
                                                 on_js_done, &answer);
  EXPECT_TRUE(spin_until([&] { return answer.done; })) << body;
  return answer;
}

}  // namespace velmo::shell::testing
