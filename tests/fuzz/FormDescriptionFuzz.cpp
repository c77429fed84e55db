// libFuzzer target for the form description parser. Every input must end in a tree or in the
// layer's Exception naming the faulty line; the sanitizers catch the rest.
#include "vcl/Exceptions.h"
#include "vcl/FormDescription.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        vcl::ParseFormDescription(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const vcl::Exception&) {}
    return 0;
}
