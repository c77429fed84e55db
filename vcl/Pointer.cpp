/*
 * Builds the hidden pointer afresh on each call, letting TScreen's answer choose between two
 * cursors.
 */
#include "vcl/Pointer.h"

#include <QPixmap>

#include "vcl/Forms.h"

namespace vcl {

QCursor HiddenPointer()
{
    if (!TScreen::CompositorPlacesWindows()) return QCursor(Qt::BlankCursor);
    QPixmap clear(1, 1);
    clear.fill(Qt::transparent);
    return QCursor(clear, 0, 0);
}

} // namespace vcl
