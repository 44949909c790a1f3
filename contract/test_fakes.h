#pragma once
// Stand-ins for the window shell and the event channel, for the tests of every core.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "contract/events.h"
#include "contract/window_shell.h"

namespace velmo::shell::testing {

class FakeWindowShell : public WindowShell {
 public:
  bool protectable = true;
  bool keeps_above = true;
  std::string refuse_protection_for;  // a label whose protection request fails
  std::string load_error;             // non-empty: load fails with it
  // Not cut by destroy, unlike `open`, so the spec of a window that is gone can still be read.
  std::vector<WindowSpec> created;
  // One entry is the call's name and the label, as in "show main"; load adds the path: "load main
  // index.html".
  std::vector<std::string> calls;
  std::vector<std::pair<std::string, bool>> protection;

  Status create_window(const WindowSpec& spec) override {
    if (has_window(spec.label)) return Status::fail("label taken");
    created.push_back(spec);
    open.push_back(spec);
    return ok_status();
  }
  bool has_window(std::string_view label) override {
    for (const auto& w : open)
      if (w.label == label) return true;
    return false;
  }
  std::vector<WindowInfo> windows() override {
    std::vector<WindowInfo> list;
    for (const auto& w : open) list.push_back(WindowInfo{w.label, w.title, false, true, std::nullopt});
    return list;
  }
  Status load(std::string_view label, std::string_view path) override {
    record("load", std::string(label) + " " + std::string(path));
    if (!load_error.empty()) return Status::fail(load_error);
    return ok_status();
  }
  Status unminimise(std::string_view label) override { return record("unminimise", label); }
  Status show(std::string_view label) override { return record("show", label); }
  Status hide(std::string_view label) override { return record("hide", label); }
  Status focus(std::string_view label) override { return record("focus", label); }
  Status destroy(std::string_view label) override {
    record("destroy", label);
    for (auto it = open.begin(); it != open.end(); ++it) {
      if (it->label == label) {
        auto handler = it->on_destroyed;
        open.erase(it);
        if (handler) handler();
        break;
      }
    }
    return ok_status();
  }
  bool can_protect_content() const override { return protectable; }
  Status set_content_protection(std::string_view label, bool protect) override {
    if (label == refuse_protection_for) return Status::fail("The window " + std::string(label) + " refused.");
    protection.emplace_back(std::string(label), protect);
    return ok_status();
  }
  bool can_keep_above() const override { return keeps_above; }
  Result<WindowPicture> render_window(std::string_view label) override {
    record("render", label);
    return Result<WindowPicture>::ok(WindowPicture{1, 1, {0, 0, 0, 255}});
  }
  void post_to_main(std::function<void()> work) override { work(); }

  std::vector<WindowSpec> open;

 private:
  Status record(const char* what, std::string_view label) {
    calls.push_back(std::string(what) + " " + std::string(label));
    return ok_status();
  }
};

class RecordingEmitter : public EventEmitter {
 public:
  void emit_json(std::string_view event, std::string payload) override {
    // Emitters may run on several threads; a test that reads `events` meanwhile must hold `mutex`
    // as well.
    std::lock_guard lock(mutex);
    events.emplace_back(std::string(event), std::move(payload));
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> events;
};

}  // namespace velmo::shell::testing
