// The window commands against a stand-in window shell: capture-hidden mode and the panel.
#include <gtest/gtest.h>

#include "contract/hidden.h"
#include "shell/capture_hidden.h"
#include "shell/main_window.h"
#include "shell/panel.h"
#include "shell/test_fakes.h"

namespace velmo::shell {
namespace {

using testing::FakeWindowShell;
using testing::RecordingEmitter;

// Registers both command families in one table over the same fakes, so a test can see a mode
// change reach the main window and the panel alike.
class WindowCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The flag is kept outside the fixture, so it is set again here; otherwise a test that turned
    // it off would affect the next one.
    store_hidden_flag(true);
    register_capture_hidden_commands(table, windows);
    register_panel_commands(table, windows, events);
  }
  // Runs the command's body directly and hands back its result. The name must be one that SetUp
  // registered, since the lookup is dereferenced unchecked.
  CommandResult call(const std::string& name, const Json& args = Json::object()) {
    return table.find(name)->body(args);
  }
  FakeWindowShell windows;
  RecordingEmitter events;
  CommandTable table;
};

TEST_F(WindowCommands, SetHiddenStoresTheFlagAndAppliesItToEveryWindow) {
  ASSERT_TRUE(open_main(windows));
  ASSERT_TRUE(call("open_panel", {{"sessionId", "s1"}}));
  EXPECT_TRUE(windows.created[0].protected_from_capture);
  EXPECT_TRUE(windows.created[1].protected_from_capture);

  EXPECT_EQ(call("set_hidden", {{"hidden", false}}).value(), false);
  EXPECT_EQ(call("is_hidden").value(), false);
  // One entry for each open window, the main one and the panel.
  EXPECT_EQ(windows.protection.size(), 2u);
  for (const auto& [label, on] : windows.protection) EXPECT_FALSE(on) << label;

  // A panel opened now follows the latest choice.
  ASSERT_TRUE(call("close_panel"));
  ASSERT_TRUE(call("open_panel", {{"sessionId", "s1"}}));
  // The reopened panel is the newest record, hence back() and not the index used above.
  EXPECT_FALSE(windows.created.back().protected_from_capture);
}

TEST_F(WindowCommands, SetHiddenRejectsBadArgumentsAndReportsARefusingWindow) {
  ASSERT_TRUE(open_main(windows));
  // The string "true" is not taken for a boolean. The error names the argument, and the mode stays
  // on as SetUp left it.
  const auto wrong = call("set_hidden", {{"hidden", "true"}});
  ASSERT_FALSE(wrong);
  EXPECT_NE(wrong.error().find("hidden"), std::string::npos);
  EXPECT_EQ(call("is_hidden").value(), true);

  windows.refuse_protection_for = "main";
  const auto refused = call("set_hidden", {{"hidden", false}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The window main refused.");
  // A refusal does not roll the flag back: the command fails, yet the new choice holds.
  EXPECT_FALSE(hidden_flag());  // stored first, as asked
}

// SetUp stored the flag as on, so the first check shows that the mode reads as off after
// initialisation when windows cannot be protected.
TEST_F(WindowCommands, WithoutContentProtectionTheModeNeverReadsAsOn) {
  windows.protectable = false;
  init_capture_hidden(windows);
  EXPECT_EQ(call("is_hidden").value(), false);
  ASSERT_TRUE(open_main(windows));
  EXPECT_FALSE(windows.created[0].protected_from_capture);

  const auto on = call("set_hidden", {{"hidden", true}});
  ASSERT_FALSE(on);
  EXPECT_EQ(on.error(), kCannotHideFromCapture);
  EXPECT_EQ(call("is_hidden").value(), false);
  // Turning the mode on failed before any window was asked to change. Turning it off still
  // succeeds, as that needs no protection.
  EXPECT_TRUE(windows.protection.empty());
  EXPECT_EQ(call("set_hidden", {{"hidden", false}}).value(), false);
}

// Characters outside the kept set are dropped, not replaced or decoded. "a1/../b?c=1" loses its
// slashes, dots, '?' and '=' and becomes "a1bc1"; "%2F" loses only the '%'; an id of dots and
// slashes leaves the bare "panel/".
TEST_F(WindowCommands, PanelIdsKeepOnlySafeCharacters) {
  struct Case {
    std::string_view id;
    std::string_view path;
  };
  for (const auto& [id, path] : std::vector<Case>{
           {"a1b2-c3", "panel/a1b2-c3"},
           {"a1/../b?c=1", "panel/a1bc1"},
           {"../../..", "panel/"},
           {"s\xc3\xa9ssion%2F", "panel/sssion2F"},
       }) {
    EXPECT_EQ(panel_window_spec(id, true).path, path) << id;
  }
}

TEST_F(WindowCommands, PanelOpensOnceThenComesForwardAndAnnouncesItsEnd) {
  // Without a session id the command fails before it creates a window.
  ASSERT_FALSE(call("open_panel"));
  EXPECT_TRUE(windows.created.empty());
  EXPECT_EQ(call("is_panel_open").value(), false);

  ASSERT_TRUE(call("open_panel", {{"sessionId", "a1"}}));
  const WindowSpec& panel = windows.created.at(0);
  EXPECT_EQ(panel.label, "panel");
  EXPECT_EQ(panel.title, "Velmo answers");
  EXPECT_TRUE(panel.always_on_top);
  EXPECT_TRUE(panel.all_workspaces);
  EXPECT_EQ(call("is_panel_open").value(), true);
  ASSERT_EQ(events.events.size(), 1u);
  // The event carries no data, so its payload is the JSON text "null".
  EXPECT_EQ(events.events[0], std::make_pair(std::string("panel-opened"), std::string("null")));

  // The same session again: brought forward as it is.
  ASSERT_TRUE(call("open_panel", {{"sessionId", "a1"}}));
  // The whole list is compared, so this also proves that the same session is not loaded again.
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"unminimise panel", "show panel", "focus panel"}));
  // Another session: the open panel is re-pointed to it, still without a second window or event.
  windows.calls.clear();
  // The id is filtered on this route too: "other/1" is loaded as "other1".
  EXPECT_EQ(call("open_panel", {{"sessionId", "other/1"}}).value(), nullptr);
  EXPECT_EQ(windows.created.size(), 1u);
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"load panel panel/other1", "unminimise panel",
                                                     "show panel", "focus panel"}));
  EXPECT_EQ(events.events.size(), 1u);
  // A failed load reaches the caller as the command's own error.
  windows.load_error = "The panel could not load.";
  const auto failed = call("open_panel", {{"sessionId", "third"}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "The panel could not load.");

  windows.load_error.clear();
  ASSERT_TRUE(call("close_panel"));
  EXPECT_EQ(call("is_panel_open").value(), false);
  ASSERT_EQ(events.events.size(), 2u);
  EXPECT_EQ(events.events[1].first, "panel-closed");

  ASSERT_TRUE(call("close_panel"));  // nothing open: nothing said
  EXPECT_EQ(events.events.size(), 2u);
}

TEST_F(WindowCommands, WhereThePanelCannotStayOnTopTheFirstOpeningSaysSoAndLaterOnesDoNot) {
  // This opening does not use up the notice, because the window could be kept on top.
  EXPECT_EQ(call("open_panel", {{"sessionId", "a1"}}).value(), nullptr);  // kept on top: nothing to say
  ASSERT_TRUE(call("close_panel"));

  windows.keeps_above = false;
  EXPECT_EQ(call("open_panel", {{"sessionId", "a1"}}).value(), kPanelNotOnTop);
  EXPECT_EQ(call("open_panel", {{"sessionId", "a1"}}).value(), nullptr);  // brought forward
  ASSERT_TRUE(call("close_panel"));
  // Closing the panel does not reset the notice: this is a new window for another session, and it
  // still returns null.
  EXPECT_EQ(call("open_panel", {{"sessionId", "b2"}}).value(), nullptr);  // told once is enough
}

TEST_F(WindowCommands, AnnounceAnswerBroadcastsTheSessionsNewAnswer) {
  const Json answer = {{"id", 12}, {"question", "Why us?"}, {"answer", "Because."}};
  ASSERT_TRUE(call("announce_answer", {{"sessionId", "7"}, {"answer", answer}}));
  ASSERT_EQ(events.events.size(), 1u);
  EXPECT_EQ(events.events[0].first, "answer-ready");
  // Compared as parsed JSON, so key order and spacing do not matter. The argument "sessionId" goes
  // out as "session_id".
  EXPECT_EQ(Json::parse(events.events[0].second), (Json{{"session_id", "7"}, {"answer", answer}}));

  // In turn: no session id, an answer that is text instead of an object, and no answer at all.
  for (const Json& wrong : {Json{{"answer", answer}}, Json{{"sessionId", "7"}, {"answer", "Because."}},
                            Json{{"sessionId", "7"}}}) {
    const auto refused = call("announce_answer", wrong);
    ASSERT_FALSE(refused) << wrong;
    EXPECT_NE(refused.error().find("announce_answer"), std::string::npos);
  }
  // Still the one event from the valid call, so the refused ones broadcast nothing.
  EXPECT_EQ(events.events.size(), 1u);
}

}  // namespace
}  // namespace velmo::shell
