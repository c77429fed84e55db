#pragma once
// Playing a metafile in a child process with a time limit: the libraries' running time grows with
// what a hostile file asks of them (a polygon of thousands of crossing edges takes cairo minutes),
// and no call of theirs can be interrupted. The child draws into memory shared with the caller;
// past the limit it is killed and the picture keeps what it had drawn by then. A library that
// crashes (librsvg aborts on some absurd sizes) ends the child, not the slide show.
#include <QImage>
#include <QSize>

#include "vcl/picture/Budget.h"

#include <chrono>
#include <functional>

namespace vcl::picture {

// Playing a slide's picture must leave room for loading it within a second.
inline constexpr std::chrono::milliseconds kPlayTimeLimit{750};

// A premultiplied ARGB32 image of size, transparent where draw did not paint. draw runs in a child
// process and may only paint into the image it is given (nothing else it does is kept). When no
// child can be started, draw runs in this process.
QImage PlayGuarded(QSize size, const std::function<void(QImage& image)>& draw,
                   std::chrono::milliseconds limit = kPlayTimeLimit);

struct TPlayed {
    QImage image;
    // The playing got as far as drawing: its preparation neither failed nor ran out of time.
    bool prepared = false;
};

// The same for a playing that must first prepare (convert, parse) before it draws: play prepares,
// calls ready() once it can draw, and draws. Preparing gets the decode time limit, drawing
// drawLimit from then on; a cancelled budget ends the child at once.
TPlayed PlayPrepared(QSize size, const std::function<void(QImage& image, const std::function<void()>& ready)>& play,
                     const TBudget& budget, std::chrono::milliseconds drawLimit = kPlayTimeLimit);

} // namespace vcl::picture
