#pragma once
// The two metafile samples, written record by record.
#include "tools/artwork/Encoders.h"

namespace artwork {

// An enhanced metafile of 480 x 360 pixels (5 x 3.75 inches at 96 dots per inch): a kite on its
// string in a blue sky over a meadow.
Bytes KiteMetafile();
// An old-style metafile behind a placeable header (key 0x9AC6CDD7, checksum over its first ten
// words) of 480 x 360 pixels at 96 dots per inch: a sailing boat on the sea.
Bytes SailboatMetafile();

} // namespace artwork
