#pragma once
// Who the program is and where its front end and services are: fixed when it is built.
namespace velmo::desktop {

inline constexpr const char* kProductName = "Velmo Interview AI";
inline constexpr const char* kVersion = "1.5.3";
inline constexpr const char* kDescription = "Velmo Interview AI desktop app (Korvane)";
inline constexpr const char* kApiOrigin = VELMO_API_ORIGIN;
inline constexpr const char* kSiteOrigin = VELMO_SITE_ORIGIN;
inline constexpr const char* kVideoOrigin = VELMO_VIDEO_ORIGIN;
// Empty in a normal build; "http://localhost:3000" in a development build, whose pages come
// from the front end's development server and count as the program's own.
inline constexpr const char* kDevServer = VELMO_DEV_SERVER_ORIGIN;

}  // namespace velmo::desktop
