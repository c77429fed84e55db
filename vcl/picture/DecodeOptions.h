#pragma once
#include "vcl/picture/Budget.h"

#include <QSize>

#include <optional>

namespace vcl::picture {

struct TDecodeOptions {
    // A decode that spends it gives up with its format's message.
    TBudget budget;
    // The device pixels of the area the picture will be drawn stretched over, when the caller
    // knows it: a decoder may then keep fewer pixels than the picture has (never fewer than
    // these in either direction), and the picture is made ready to draw there.
    std::optional<QSize> fit;
    // The screen's resolution, which a metafile's own size is taken at; asked of the screen when
    // absent (which only the interface thread may do).
    std::optional<double> dpi;
};

} // namespace vcl::picture
