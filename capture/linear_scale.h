#pragma once
// Scaling with a linear filter, in plain integer arithmetic: gdk-pixbuf's "bilinear" filter made
// again, to give the same pictures in a fraction of the time. Shrinking averages the area of the
// source each new pixel covers (what a linear filter amounts to when shrinking); enlarging
// interpolates between the two nearest pixels.
#include "capture/image.h"

namespace velmo::capture {

// `source` must be well formed and `width`, `height` above 0. Channels are filtered each on
// their own, which is exact for opaque pictures (every screenshot is one). A B, G, R, unused
// source comes out as R, G, B with full opacity.
RgbaImage scale_linear(const PixelView& source, int width, int height);

}  // namespace velmo::capture
