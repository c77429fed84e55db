#include "platform/FontConfiguration.h"

#include <fontconfig/fontconfig.h>

namespace platform {

std::jthread LoadFontConfigurationInBackground()
{
    // FcInit is safe beside another thread's first use: both load, and one configuration is kept.
    return std::jthread([] { FcInit(); });
}

} // namespace platform
