// The shared readers of addresses and text, and the Base64 writer.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/base64.h"
#include "common/text.h"
#include "common/url.h"

namespace velmo {
namespace {

TEST(Url, ReadsSchemeUserInfoHostPortAndPathAsBrowsersDo) {
  struct Case {
    const char* address;
    std::optional<Url> url;  // nothing: not an address
    std::optional<std::string> origin;
  };
  const std::vector<Case> cases = {
      {"https://korvane.example/velmo/connect?x=1#y",
       Url{"https", true, false, "korvane.example", "", "/velmo/connect"}, "https://korvane.example"},
      {"HTTP://LocalHost:8765", Url{"http", true, false, "localhost", "8765", ""}, "http://localhost:8765"},
      {"velmo://localhost/index.html", Url{"velmo", true, false, "localhost", "", "/index.html"},
       "velmo://localhost"},
      // User-info: the host is what follows the last "@", and the address is flagged.
      {"https://a.example@b.example/", Url{"https", true, true, "b.example", "", "/"}, std::nullopt},
      {"https://user:pass@Korvane.example:8443/x", Url{"https", true, true, "korvane.example", "8443", "/x"},
       std::nullopt},
      {"https://a@b@c.example", Url{"https", true, true, "c.example", "", ""}, std::nullopt},
      // An "@" after the authority is path, query or fragment, not user-info.
      {"https://korvane.example/@evil.test", Url{"https", true, false, "korvane.example", "", "/@evil.test"},
       "https://korvane.example"},
      {"https://korvane.example#@evil.test", Url{"https", true, false, "korvane.example", "", ""},
       "https://korvane.example"},
      {"https://korvane.example?@evil.test", Url{"https", true, false, "korvane.example", "", ""},
       "https://korvane.example"},
      // IPv6 literals keep their colons; the brackets go, and come back in the origin.
      {"http://[::1]:3000/", Url{"http", true, false, "::1", "3000", "/"}, "http://[::1]:3000"},
      {"http://[FE80::1]", Url{"http", true, false, "fe80::1", "", ""}, "http://[fe80::1]"},
      {"http://[::1", std::nullopt, std::nullopt},
      {"http://[::1]x/", std::nullopt, std::nullopt},
      {"http://[evil.test]/", std::nullopt, std::nullopt},
      {"http://localhost:80a/", std::nullopt, std::nullopt},
      {"http://localhost:/", Url{"http", true, false, "localhost", "", "/"}, "http://localhost"},
      // No authority, or an empty host: an address, but no origin.
      {"mailto:help@korvane.example", Url{"mailto", false, false, "", "", "help@korvane.example"},
       std::nullopt},
      {"javascript:alert(1)", Url{"javascript", false, false, "", "", "alert(1)"}, std::nullopt},
      {"http:///x", Url{"http", true, false, "", "", "/x"}, std::nullopt},
      {"file://", Url{"file", true, false, "", "", ""}, std::nullopt},
      // Browsers drop or rewrite white space and back slashes, so such an address is refused.
      {"http://localhost\\@evil/", std::nullopt, std::nullopt},
      {"https://evil.test\\@korvane.example/", std::nullopt, std::nullopt},
      {"http://local host/", std::nullopt, std::nullopt},
      {"https://korvane.example/\tx", std::nullopt, std::nullopt},
      {"/auth/callback", std::nullopt, std::nullopt},
      {"//evil.example/", std::nullopt, std::nullopt},
      {"1http://x/", std::nullopt, std::nullopt},
      {"not an address", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto url = parse_url(c.address);
    ASSERT_EQ(url.has_value(), c.url.has_value()) << c.address;
    if (url) {
      EXPECT_EQ(url->scheme, c.url->scheme) << c.address;
      EXPECT_EQ(url->has_authority, c.url->has_authority) << c.address;
      EXPECT_EQ(url->has_user_info, c.url->has_user_info) << c.address;
      EXPECT_EQ(url->host, c.url->host) << c.address;
      EXPECT_EQ(url->port, c.url->port) << c.address;
      EXPECT_EQ(url->path, c.url->path) << c.address;
    }
    EXPECT_EQ(origin_of(c.address), c.origin) << c.address;
  }
}

TEST(Base64, StandardAlphabetWithPaddingAndNoLineBreaks) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff", "+/8="},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(base64_encode(in), out) << in;
    std::string appended = "x";
    append_base64(appended, {reinterpret_cast<const std::uint8_t*>(in.data()), in.size()});
    EXPECT_EQ(appended, "x" + out) << in;
  }
  const std::string long_text = base64_encode(std::string(300, '\x01'));
  EXPECT_EQ(long_text.size(), 400u);
  EXPECT_EQ(long_text.find('\n'), std::string::npos);
}

TEST(Base64, SamplesAreEncodedAsTheirLittleEndianBytes) {
  // Every count of samples up to two whole groups, so both the grouped path and the tail run.
  const std::vector<std::int16_t> samples = {32767, -32767, 0x0102, -1, 0, 0x7f80, -0x8000};
  std::string bytes;
  for (std::size_t n = 0; n <= samples.size(); ++n) {
    std::string pcm = "x";
    append_base64_pcm16(pcm, {samples.data(), n});
    EXPECT_EQ(pcm, "x" + base64_encode(bytes)) << n << " samples";
    if (n < samples.size()) {
      const auto value = static_cast<std::uint16_t>(samples[n]);
      bytes += static_cast<char>(value & 0xff);
      bytes += static_cast<char>(value >> 8);
    }
  }
}

TEST(Text, TrimRemovesAsciiWhiteSpaceAtBothEndsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  Velmo  ", "Velmo"},
      {"\r\nzoom\n", "zoom"},
      {"a  b", "a  b"},
      {"\xc2\xa0word\xc2\xa0", "\xc2\xa0word\xc2\xa0"},  // a no-break space is text, not ASCII space
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trim(in), out) << in;
  EXPECT_EQ(to_lower("HTTP://Korvane.Example/Ä"), "http://korvane.example/Ä");
}

}  // namespace
}  // namespace velmo
