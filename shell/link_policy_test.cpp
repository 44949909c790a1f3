/*
 * Checks the link rules through tables of addresses, with a RecordingOpener in place of the
 * desktop. Each table row gives an address and what should follow from it, and the tests compare
 * both the returned decision and the list of addresses that reached the opener. The last test also
 * installs a log sink to see the warning a failed hand-off leaves.
 */
#include "shell/link_policy.h"

#include <gtest/gtest.h>

#include "shell/logging.h"
#include "shell/test_fakes.h"

namespace velmo::shell {
namespace {

// In field order: site host, own scheme, own hosts, and an empty dev origin, so no development
// address counts as the panel's own until a test sets one.
const LinkPolicySettings kSettings{"korvane.example", "velmo", {"localhost"}, ""};

TEST(LinkPolicy, DecidesWhatTheMainWindowLoadsAndWhatGoesToTheSystem) {
  struct Case {
    const char* address;
    bool loads;
    bool handed_on;
  };
  // Rows with two false values are neither loaded nor handed on, either because the scheme is
  // outside the four or because the address does not parse. The back slash row has an allowed
  // scheme, so it holds only if parse_url rejects the address. The login row shows that "/pricing"
  // matters in the path, not in the query.
  const Case cases[] = {
      {"velmo://localhost/index.html", true, false},
      {"blob:velmo://localhost/1234", true, false},
      {"data:text/html,hi", true, false},
      {"about:blank", true, false},
      {"http://localhost:3000/", true, false},
      {"https://korvane.example/", true, false},
      {"https://korvane.example", true, false},
      {"https://www.korvane.example/account/login?next=/pricing", true, false},
      {"https://korvane.example/velmo/connect#x", true, false},
      {"https://KORVANE.example/pricin", true, false},  // shorter than eight characters
      {"https://korvane.example/pricing", false, true},
      {"https://korvane.example/billing/history", false, true},
      {"https://korvane.example/pricingplans", false, true},
      {"http://korvane.example/", false, true},  // the site only over https
      {"https://evil.korvane.example/", false, true},
      {"https://korvane.example.evil.test/", false, true},
      {"https://elsewhere.test/page", false, true},
      // User-info never makes an address the app's own, whichever host it names.
      {"https://korvane.example@elsewhere.test/", false, true},
      {"https://user@korvane.example/", false, true},
      {"http://user@localhost:3000/", false, true},
      {"https://elsewhere.test\\@korvane.example/", false,
       false},  // a browser reads the host before the back slash
      {"mailto:help@korvane.example", false, true},
      {"tel:+441234567", false, true},
      {"file:///etc/passwd", false, false},
      {"javascript:alert(1)", false, false},
      {"ftp://files.test/x", false, false},
      {"not an address", false, false},
  };
  for (const auto& c : cases) {
    // A new opener for each row, so the count below covers this address alone.
    testing::RecordingOpener opener;
    EXPECT_EQ(allow_navigation(c.address, kSettings, opener), c.loads) << c.address;
    EXPECT_EQ(opener.opened.size(), c.handed_on ? 1u : 0u) << c.address;
    // EXPECT_EQ does not stop the test, so the list is checked again before its first element is
    // read.
    if (c.handed_on && !opener.opened.empty()) {
      EXPECT_EQ(opener.opened[0], c.address);
    }
  }
}

TEST(LinkPolicy, NewWindowsNeverOpenAndOnlyFourSchemesReachTheSystem) {
  testing::RecordingOpener opener;
  deny_new_window("https://elsewhere.test/a", opener);
  deny_new_window("file:///home/user/secret.pdf", opener);
  deny_new_window("velmo://localhost/dashboard", opener);
  // One opener serves all three calls, so this single comparison also proves that the file address
  // and the app's own address were dropped.
  EXPECT_EQ(opener.opened, std::vector<std::string>{"https://elsewhere.test/a"});
}

TEST(LinkPolicy, ThePanelLoadsOnlyTheAppsOwnPages) {
  struct Case {
    const char* address;
    bool loads;
    const char* handed_on;  // what reached the system, or nothing
  };
  // The panel accepts less than the main window: data and blob addresses load there but not here,
  // and as neither is among the four schemes they reach nobody. Addresses over http and https are
  // refused too, but do reach the system.
  const Case cases[] = {
      {"velmo://localhost/panel/abc", true, nullptr},
      {"about:blank", true, nullptr},
      // Loads in the main window, but not in the panel that floats over the meeting.
      {"http://localhost:3000/", false, "http://localhost:3000/"},
      {"http://127.0.0.1:8765/", false, "http://127.0.0.1:8765/"},
      {"https://korvane.example/", false, "https://korvane.example/"},
      {"data:text/html,hi", false, nullptr},
      {"blob:https://elsewhere.test/1234", false, nullptr},
      {"file:///etc/passwd", false, nullptr},
      {"javascript:alert(1)", false, nullptr},
  };
  for (const auto& c : cases) {
    testing::RecordingOpener opener;
    EXPECT_EQ(allow_panel_navigation(c.address, kSettings, opener), c.loads) << c.address;
    // Compares the whole list, so a null entry demands that nothing was handed on, and any other
    // demands exactly one address, unchanged.
    EXPECT_EQ(opener.opened, c.handed_on ? std::vector<std::string>{c.handed_on} : std::vector<std::string>{})
        << c.address;
  }
  // A development build's own pages come from its dev server.
  LinkPolicySettings dev = kSettings;
  dev.dev_origin = "http://localhost:3000";
  testing::RecordingOpener opener;
  EXPECT_TRUE(allow_panel_navigation("http://localhost:3000/panel/abc", dev, opener));
  // The dev origin is a plain prefix of this address; only the check of the character after it
  // tells port 30001 from port 3000.
  EXPECT_FALSE(allow_panel_navigation("http://localhost:30001/", dev, opener));
}

TEST(LinkPolicy, MailAddressesLoseEveryParameterThatCouldCarryAFile) {
  struct Case {
    const char* given;
    const char* handed_on;
  };
  // The rows cover a dropped field in first, middle and last place, names in mixed case, and an
  // escaped name. Where no field is kept, the question mark goes as well. Kept fields retain their
  // order, case and escapes, as "Line%20one" and "SUBJECT" show.
  const Case cases[] = {
      {"mailto:help@korvane.example", "mailto:help@korvane.example"},
      {"mailto:help@korvane.example?subject=Hi&body=Line%20one&cc=a@b.example&bcc=c@d.example",
       "mailto:help@korvane.example?subject=Hi&body=Line%20one&cc=a@b.example&bcc=c@d.example"},
      {"mailto:help@korvane.example?attach=/etc/passwd", "mailto:help@korvane.example"},
      {"mailto:help@korvane.example?subject=Hi&attach=/etc/passwd&body=x",
       "mailto:help@korvane.example?subject=Hi&body=x"},
      {"MAILTO:help@korvane.example?Attachment=file:///etc/passwd&SUBJECT=Hi",
       "MAILTO:help@korvane.example?SUBJECT=Hi"},
      {"mailto:help@korvane.example?%61ttach=/etc/passwd&attachments=/a&x-attach=/b",
       "mailto:help@korvane.example"},
      {"mailto:?to=help@korvane.example&attach=/etc/passwd#frag", "mailto:?to=help@korvane.example"},
      // Other schemes are handed on as they are.
      {"https://elsewhere.test/?attach=1", "https://elsewhere.test/?attach=1"},
  };
  for (const auto& c : cases) {
    testing::RecordingOpener opener;
    open_in_browser(c.given, opener);
    EXPECT_EQ(opener.opened, std::vector<std::string>{c.handed_on}) << c.given;
  }
}

TEST(LinkPolicy, AFailedHandOffLeavesOnlyAWarning) {
  std::vector<std::string> warnings;
  set_log_sink([&](std::string_view m) { warnings.emplace_back(m); });
  testing::RecordingOpener opener;
  // The fake still records the address, then returns a failure with this text, which must appear
  // at the end of the warning.
  opener.fail_with = "no browser";
  open_in_browser("https://elsewhere.test/", opener);
  // The sink refers to the local vector, so it is removed before the test returns; a later warning
  // would otherwise write to a vector that is gone.
  set_log_sink(nullptr);
  EXPECT_EQ(warnings, std::vector<std::string>{"could not open https://elsewhere.test/: no browser"});
}

}  // namespace
}  // namespace velmo::shell
