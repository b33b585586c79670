// PNG encoding through stb_image_write, kept static so that it cannot clash with another copy.
#include "tools/md2gltf/png_encode.h"

#include <cstring>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

void AppendBytes(void* context, void* data, int size) {
    auto* png = static_cast<std::vector<uint8_t>*>(context);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    png->insert(png->end(), bytes, bytes + size);
}

}  // namespace

int EncodePng(const unsigned char* pixels, int width, int height, std::vector<uint8_t>* png) {
    if (!pixels || width <= 0 || height <= 0) return 0;
    const size_t rowBytes = 4 * size_t(width);
    std::vector<unsigned char> topFirst(rowBytes * size_t(height));
    for (int row = 0; row < height; ++row)
        std::memcpy(&topFirst[rowBytes * size_t(row)], pixels + rowBytes * size_t(height - 1 - row),
                    rowBytes);
    png->clear();
    return stbi_write_png_to_func(AppendBytes, png, width, height, 4, topFirst.data(),
                                  int(rowBytes)) ? 1 : 0;
}
