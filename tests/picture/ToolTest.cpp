// glowra-picture as a user runs it: one line per file, exit status 1 when any file failed.
#include "PictureFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

namespace glowra::test {
namespace {

struct TRun {
    std::string output;
    int status = -1;
};

TRun RunTool(const std::vector<std::string>& files) {
    std::string command = GLOWRA_PICTURE_TOOL;
    for (const std::string& f : files)
        command += " '" + f + "'";
    TRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        run.output += buffer;
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(PictureTool, PrintsSizeOrMessageForEachFile) {
    TTempFolder folder;
    const std::string photo = folder.Write("photo.jpg", EncodeJpeg(QImage(40, 30, QImage::Format_RGB32)));
    const std::string bitmap = folder.Write("bitmap.BMP", EncodeBmp24(QImage(3, 7, QImage::Format_RGB32)));
    const std::string broken = folder.Write("broken.bmp", TBytes(10, 0));
    const std::string missing = folder.Path("missing.ico");
    const std::string cursor = folder.Path("arrow.cur");

    const TRun good = RunTool({photo, bitmap});
    EXPECT_EQ(good.output, photo + ": 40x30\n" + bitmap + ": 3x7\n");
    EXPECT_EQ(good.status, 0);

    const TRun mixed = RunTool({photo, broken, missing, cursor});
    EXPECT_EQ(mixed.output, photo + ": 40x30\n" + broken + ": Bitmap image is not valid\n" + missing +
                                ": Cannot open file " + missing + "\n" + cursor +
                                ": Unknown picture file extension (.cur)\n");
    EXPECT_EQ(mixed.status, 1);
}

} // namespace
} // namespace glowra::test
