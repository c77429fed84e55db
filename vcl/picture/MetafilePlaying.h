#pragma once
// Playing a metafile in the metafile player, a sandboxed program of its own started afresh for
// every playing (see metafile/Protocol.h). Its libraries' running time grows with what a hostile
// file asks of them (a polygon of thousands of crossing edges takes cairo minutes) and no call of
// theirs can be interrupted: past its limit the player is killed, and the picture keeps what it
// had drawn by then. Whatever else ends the player before it has drawn (a crash, an abort, the
// sandbox's filter) is the file breaking one of its libraries: the playing fails, whether the
// player was still preparing or already drawing.
#include "vcl/picture/Budget.h"
#include "vcl/picture/formats/Formats.h"
#include "vcl/picture/metafile/Protocol.h"

#include <QImage>
#include <QSize>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vcl::picture {

// Playing a slide's picture must leave room for loading it within a second.
inline constexpr std::chrono::milliseconds kPlayTimeLimit{750};

// A file's bytes in a memfd sealed against any change, for the players of every playing.
class TSealedBytes {
public:
    explicit TSealedBytes(std::span<const std::uint8_t> bytes);
    ~TSealedBytes();
    TSealedBytes(const TSealedBytes&) = delete;
    TSealedBytes& operator=(const TSealedBytes&) = delete;

    // -1 when the system gave no memfd.
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
};

struct TPlayRequest {
    double dpi = 96;
    // The size to play at (capped); none: the picture's own size.
    std::optional<QSize> fit;
    // Preparing (recognition, conversion, parse) ends at its deadline, or at the decode limit
    // when it has none; cancelling it ends the player at once.
    TBudget budget;
    std::chrono::milliseconds drawLimit = kPlayTimeLimit;
    // The player to start; empty: glowra's own, the metafile player or, for a format, the
    // picture player.
    std::string program;
    // The picture player's: the file's format, and the area the picture is centred on at its own
    // size (of which only the part shown comes back); the pixels come at ShownPictureSize.
    std::optional<TFormat> format;
    std::optional<QSize> centredOn;
};

struct TPlaying {
    // The player got as far as drawing: its preparation neither failed nor ran out of time.
    bool prepared = false;
    // Then it ended by itself before it said it had drawn, rather than finishing or being stopped
    // at the drawing limit: the picture in image is what a broken library left.
    bool broke = false;
    // It said it had drawn.
    bool done = false;
    QSize own; // the picture's own size at the dpi; empty until the player said it
    QImage image; // premultiplied, transparent where nothing was drawn; null until sized
    // How the player ended, as waitpid says; -1 when none could be started.
    int status = -1;
};

TPlaying PlayInPlayer(const TSealedBytes& bytes, const TPlayRequest& request);

// Where glowra's own player of this name is: libexec/glowra beside the running program's folder
// (an installed tree, or the build tree), else the folder it was installed to. Empty when neither
// holds it.
std::string PlayerProgram(const char* name = metafile::kPlayerName);

} // namespace vcl::picture
