// glowra-picture FILE...: loads each file as the slide show would and prints its size or the
// message the slide show would report. Exit status 0 when every file loaded, 1 otherwise.
// Decoding needs no display, so neither does this tool.
#include "vcl/Exceptions.h"
#include "vcl/picture/Graphic.h"

#include <iostream>

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::cerr << "usage: glowra-picture FILE...\n";
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        try {
            const auto graphic = vcl::LoadGraphicFromFile(path);
            std::cout << path << ": " << graphic->Width() << 'x' << graphic->Height() << '\n';
        } catch (const vcl::Exception& e) {
            std::cout << path << ": " << e.Message() << '\n';
            status = 1;
        }
    }
    return status;
}
