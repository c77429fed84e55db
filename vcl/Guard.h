#pragma once
// Exceptions never cross Qt's event loop: every place where Qt calls into the layer runs its work
// through Guard, which hands an escaped exception to the application's exception display.
#include <exception>

namespace vcl {

void ShowGuardedException(const std::exception& error);

template <class Work>
void Guard(Work&& work)
{
    try {
        work();
    } catch (const std::exception& error) {
        ShowGuardedException(error);
    }
}

} // namespace vcl
