#pragma once
// Where the front end and the services are: fixed when the program is built. Its name and
// version are in common/version.h.
namespace velmo::desktop {

inline constexpr const char* kApiOrigin = VELMO_API_ORIGIN;
inline constexpr const char* kSiteOrigin = VELMO_SITE_ORIGIN;
inline constexpr const char* kVideoOrigin = VELMO_VIDEO_ORIGIN;
// Empty in a normal build; "http://localhost:3000" in a development build, whose pages come
// from the front end's development server and count as the program's own.
inline constexpr const char* kDevServer = VELMO_DEV_SERVER_ORIGIN;

}  // namespace velmo::desktop
