#pragma once
// Memory for large pictures, kept from one picture to the next. A slide show replaces a picture
// of tens of megabytes every few seconds; fresh memory for each costs a page fault every four
// kilobytes (more time than the decode itself on some virtual machines), so the pixels of the
// picture before last are handed to the next one instead. New blocks ask for huge pages.
#include <QImage>

#include <cstddef>

namespace vcl::picture {

// Below this a picture takes ordinary memory.
inline constexpr std::size_t kPooledBytes = std::size_t{4} << 20;

// A picture of four bytes a pixel (RGB32, ARGB32, ARGB32_Premultiplied) or three (RGB888), its
// rows not cleared;
// a null image when memory runs out. The pixels go back to the pool when the last copy of the
// image goes, from whichever thread.
QImage NewImage(int width, int height, QImage::Format format);

} // namespace vcl::picture
