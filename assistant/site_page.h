#pragma once
// The web site's own pages (sign-in connect page, CV page): one look, no scripts, never framed.
#include <httplib.h>

#include <string>
#include <string_view>

namespace velmo::assistant {

std::string html_escape(std::string_view text);
std::string url_encode(std::string_view text);

// Sends a whole page. `extra_style` is added after the shared style; `wide` gives the page's
// card room for a list instead of a single form.
void send_site_page(httplib::Response& res, int status, std::string_view title, const std::string& body,
                    std::string_view extra_style = {}, bool wide = false);

}  // namespace velmo::assistant
