/*
 * Sorts addresses into those a window loads itself and those offered to the opener. Both allow
 * functions end the same way: an address they do not accept goes to open_in_browser and the load
 * is cancelled, so false does not mean that something was opened. open_in_browser is the one place
 * that calls the opener, and only after may_hand_to_system has passed the scheme.
 */
#include "shell/link_policy.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include "common/text.h"
#include "common/url.h"
#include "shell/logging.h"

namespace velmo::shell {

bool may_hand_to_system(const std::string& address) {
  const auto url = parse_url(address);
  if (!url) return false;
  static constexpr std::array<std::string_view, 4> schemes = {"http", "https", "mailto", "tel"};
  return std::find(schemes.begin(), schemes.end(), url->scheme) != schemes.end();
}

namespace {

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The digits are checked first because std::stoi throws on text that is no number; an
    // incomplete escape such as "%4" is copied as it stands. Decoding is a single pass: "%2561"
    // gives "%61", not "a".
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Mail programs read "attach", "attachment" and other names of their own as files to attach,
// so only the fields of a plain message are kept.
std::string without_file_parameters(const std::string& mail_address) {
  static constexpr std::array<std::string_view, 6> kept = {"to",      "cc",   "bcc",
                                                           "subject", "body", "in-reply-to"};
  // The fragment is cut off first, so it can't end up in the last field's value.
  const std::string_view address = std::string_view(mail_address).substr(0, mail_address.find('#'));
  const auto question = address.find('?');
  if (question == std::string_view::npos) return std::string(address);
  std::string result(address.substr(0, question));
  char separator = '?';
  std::string_view query = address.substr(question + 1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view field = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    // The name is decoded and lower-cased only for the comparison, so "%61ttach" is seen as
    // "attach"; a kept field is copied exactly as it was written.
    const std::string name = to_lower(percent_decoded(field.substr(0, field.find('='))));
    if (std::find(kept.begin(), kept.end(), name) == kept.end()) continue;
    result += separator;
    result += field;
    // Changes only after a field is kept: in "?attach=/x&subject=Hi" the first field is dropped
    // and the second still gets the "?".
    separator = '&';
  }
  return result;
}

}  // namespace

void open_in_browser(const std::string& address, Opener& opener) {
  if (!may_hand_to_system(address)) return;
  // The parse result is used unchecked because may_hand_to_system has already parsed the same
  // address successfully.
  const std::string handed =
      parse_url(address)->scheme == "mailto" ? without_file_parameters(address) : address;
  const Status opened = opener.open(handed);
  if (!opened) log_warning("could not open " + handed + ": " + opened.error());
}

bool allow_navigation(const std::string& address, const LinkPolicySettings& settings, Opener& opener) {
  const auto url = parse_url(address);
  // An address with user-info ("https://korvane.example@elsewhere.test/") is never the app's own:
  // it goes to the system, which shows the user the host it really names.
  if (url && !url->has_user_info) {
    static constexpr std::array<std::string_view, 4> inner = {"blob", "data", "about", "asset"};
    if (std::find(inner.begin(), inner.end(), url->scheme) != inner.end() ||
        url->scheme == settings.own_scheme) {
      return true;
    }
    const auto& own = settings.own_hosts;
    if (!url->host.empty() &&
        (url->host == "localhost" || std::find(own.begin(), own.end(), url->host) != own.end())) {
      return true;
    }
    if (url->scheme == "https" && !settings.site_host.empty() &&
        (url->host == settings.site_host || url->host == "www." + settings.site_host)) {
      // Both names are eight characters long, so a prefix of eight also catches "/billing/history"
      // and "/pricingplans". A shorter path can't match and loads.
      const std::string_view head = std::string_view(url->path).substr(0, 8);
      if (url->path.size() < 8 || (head != "/pricing" && head != "/billing")) return true;
    }
  }
  open_in_browser(address, opener);
  return false;
}

bool allow_panel_navigation(const std::string& address, const LinkPolicySettings& settings, Opener& opener) {
  const auto url = parse_url(address);
  const auto under = [&](const std::string& origin) {
    return !origin.empty() && address.compare(0, origin.size(), origin) == 0 &&
           (address.size() == origin.size() || address[origin.size()] == '/');
  };
  if (url && (url->scheme == settings.own_scheme || address == "about:blank" || under(settings.dev_origin))) {
    return true;
  }
  open_in_browser(address, opener);
  return false;
}

void deny_new_window(const std::string& address, Opener& opener) { open_in_browser(address, opener); }

}  // namespace velmo::shell
