#pragma once
// Script lettering: the title pictures of the splash and the two preview frames.
#include <QImage>
#include <QString>

#include "tools/artwork/Encoders.h"

namespace artwork {

// Loads the script typeface from its file; raises std::runtime_error when it is not there.
void LoadScriptFont(const QString& file);

// Glossy teal script with a dark marbled texture and a soft grey shadow to the lower right, on
// white, designed width x height pixels large and drawn with scale pixels to each of them: the
// copy for scaled screens has scale times the pixels across and down.
QImage TitlePicture(const QString& text, int width, int height, int scale = 1);

// A preview frame: the product name in script of one flat colour, with a soft grey shadow,
// across a faint grey band on white; 156 x 124 in a 256-entry colour table.
TIndexedPicture PreviewFrame(QRgb colour);

} // namespace artwork
