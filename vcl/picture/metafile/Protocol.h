#pragma once
// What the interface process and its players (programs of their own, each started afresh for
// every playing) say to each other. A player is started, before it is needed, as
//     glowra-metafile-player    metafiles
//     glowra-picture-player     the formats of ../formats/Formats.h
// with exactly these descriptors open:
//     0, 1, 2  /dev/null
//     3        its request: a sequenced-packet socket
//     4        the pixels: a memfd of kPixelsBytes (the picture player: kShownPixelsBytes),
//              sealed against resizing, zero (transparent)
//     5        the player's words to the caller: the write end of a pipe
// It shuts itself in its sandbox and waits for its one request: a TRequest, with the file's bytes
// as a memfd sealed against any change beside it. It then says, in this order, each word in one
// write:
//     TSizes   once it has recognised the file: its own size and the size it plays at
//     kReady   once it is prepared to draw (converted, parsed)
//     kDone    once it has drawn
// A file that is not a metafile it can play (a picture it can decode) ends it without a word
// after kInvalid; a request that never comes (the caller ended) ends it without a word. The
// picture player decodes before it says kReady, and its drawing is a copy into the pixels.
#include <QSize>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vcl::picture::metafile {

inline constexpr const char* kPlayerName = "glowra-metafile-player";
inline constexpr const char* kPicturePlayerName = "glowra-picture-player";

inline constexpr int kRequestFd = 3;
inline constexpr int kPixelsFd = 4;
inline constexpr int kWordsFd = 5;

inline constexpr char kInvalid = 'X';
inline constexpr char kSizes = 'S';
inline constexpr char kReady = 'R';
inline constexpr char kDone = 'D';

inline constexpr const char* kMetafileInvalid = "Metafile is not valid";

// No side of a metafile's own size exceeds this many pixels, whatever its header claims (about
// eight metres at the usual screen resolution).
inline constexpr int kMaxMetafileSide = 1 << 15;

// Larger areas are played at this many pixels and scaled up by the painter (a 4K screen fits, in
// 32 MiB): a hostile frame cannot make the player draw gigabytes.
inline constexpr std::int64_t kMaxPlayedPixels = std::int64_t{1} << 23;
inline constexpr std::int64_t kPixelsBytes = kMaxPlayedPixels * 4;

// A picture decoded for a placement comes at the size the screen shows it, which an 8K screen's
// pixels bound; one decoded for no placement at kMaxPlayedPixels at most.
inline constexpr std::int64_t kMaxShownPixels = std::int64_t{1} << 25;
inline constexpr std::int64_t kShownPixelsBytes = kMaxShownPixels * 4;

#pragma pack(push, 1)
struct TRequest {
    double dpi = 96;
    // The size to play at (capped); negative: the picture's own size.
    std::int32_t fitWidth = -1;
    std::int32_t fitHeight = -1;
    // The picture player's: the file's format (TFormat), and the area a picture is centred on at
    // its own size (negative: none), of which only the part shown comes back.
    std::uint8_t format = 0;
    std::int32_t centredWidth = -1;
    std::int32_t centredHeight = -1;
};

struct TSizes {
    char word = kSizes;
    // The picture's own size (upright); then the size of the pixels the player hands back.
    std::int32_t ownWidth = 0;
    std::int32_t ownHeight = 0;
    std::int32_t playedWidth = 0;
    std::int32_t playedHeight = 0;
};
#pragma pack(pop)

// cairo draws into no image wider or taller than this (and into a larger one, nothing at all).
inline constexpr int kMaxPlayedSide = (1 << 15) - 1;

// The size of the pixels a player is asked for: the target itself when it is small enough,
// otherwise the largest size of the same proportions within maxPixels and kMaxPlayedSide.
inline QSize CappedRenderSize(QSize target, std::int64_t maxPixels = kMaxPlayedPixels)
{
    const std::int64_t pixels = std::int64_t{target.width()} * target.height();
    if (target.isEmpty()
        || (pixels <= maxPixels && target.width() <= kMaxPlayedSide && target.height() <= kMaxPlayedSide))
        return target;
    const double shrink = std::min({std::sqrt(static_cast<double>(maxPixels) / static_cast<double>(pixels)),
        kMaxPlayedSide / static_cast<double>(target.width()), kMaxPlayedSide / static_cast<double>(target.height())});
    return QSize(std::max(1, static_cast<int>(target.width() * shrink)),
        std::max(1, static_cast<int>(target.height() * shrink)));
}

} // namespace vcl::picture::metafile
