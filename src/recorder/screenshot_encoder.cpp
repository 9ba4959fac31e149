#include "recorder/screenshot_capture.h"
#include "utils/jpeg_codec.h"

namespace ombrix {

ImageEncoder default_image_encoder() {
    return [](const Image& rgb, bool png, int quality) { return png ? encode_png(rgb) : encode_jpeg(rgb, quality); };
}

}  // namespace ombrix
