#pragma once
// Owners for the GLib, WebKitGTK and libsoup objects the binding creates: each is released
// exactly once, by whoever holds it last, on every path out.
#include <webkit2/webkit2.h>

#include <memory>

namespace velmo::shell {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

struct SoupHeadersFree {
  void operator()(SoupMessageHeaders* headers) const { soup_message_headers_unref(headers); }
};
using SoupHeadersPtr = std::unique_ptr<SoupMessageHeaders, SoupHeadersFree>;

struct CairoSurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy>;

struct CairoDestroy {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDestroy>;

// A reply to one script message, shared by the closures that may answer it on any thread.
using SharedReply = std::shared_ptr<WebKitScriptMessageReply>;
inline SharedReply share_reply(WebKitScriptMessageReply* reply) {
  return SharedReply(webkit_script_message_reply_ref(reply), webkit_script_message_reply_unref);
}

// A JavaScript context kept alive while an answer is on its way.
using SharedJsContext = std::shared_ptr<JSCContext>;
inline SharedJsContext share_context(JSCContext* context) {
  return SharedJsContext(JSC_CONTEXT(g_object_ref(context)), [](JSCContext* c) { g_object_unref(c); });
}

}  // namespace velmo::shell
