#pragma once
// The pointer's look where it must not be seen.
#include <QCursor>

namespace vcl {

// Qt's blank pointer, except on Wayland: there Qt hides the pointer by taking away a pointer
// picture of its own, and a window that the pointer enters before Qt has ever shown one keeps the
// compositor's arrow. A picture of one transparent pixel hides it there from the first entry on.
QCursor HiddenPointer();

} // namespace vcl
