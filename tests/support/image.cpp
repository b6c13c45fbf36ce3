/*
 * Builds pictures from a colour function and passes them to and from PNG files through libpng's
 * png_image calls, as tightly packed 8-bit RGB rows.
 */
#include "image.h"

#include <png.h>

#include <cstring>

namespace fxtest {

Picture picture(int w, int h, const std::function<Rgb(int, int)>& colour)
{
    Picture p{w, h, {}};
    p.pixels.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    // Row by row, the order Picture::at relies on: pixel (1, 2) of a picture 5 wide is number 11.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.pixels.push_back(colour(x, y));
    return p;
}

bool write_png(const std::string& path, const Picture& picture, std::string* error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.w);
    image.height = static_cast<png_uint_32>(picture.h);
    image.format = PNG_FORMAT_RGB;
    static_assert(sizeof(Rgb) == 3, "Rgb pixels are the PNG's rows");
    const bool ok = png_image_write_to_file(&image, path.c_str(), 0, picture.pixels.data(), picture.w * 3, nullptr) != 0;
    if (!ok && error != nullptr)
        *error = image.message;
    png_image_free(&image);
    return ok;
}

bool read_png(const std::string& path, Picture* picture)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // Set after the header is read, this makes libpng convert the file's own pixel format to RGB.
    image.format = PNG_FORMAT_RGB;
    picture->w = static_cast<int>(image.width);
    picture->h = static_cast<int>(image.height);
    picture->pixels.resize(static_cast<std::size_t>(picture->w) * static_cast<std::size_t>(picture->h));
    // A row stride of 0 stands for packed rows. When this step fails, the picture already has its
    // new size.
    return png_image_finish_read(&image, nullptr, picture->pixels.data(), 0, nullptr) != 0;
}

} // namespace fxtest
