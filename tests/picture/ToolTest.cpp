// glowra-picture as a user runs it: one line per file, exit status 1 when any file failed.
#include "PictureFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

namespace glowra::test {
namespace {

// What one run of the tool printed on standard output and its exit status, which stays -1 when the
// command could not be started or did not exit normally.
struct TRun {
    std::string output;
    int status = -1;
};

TRun RunTool(const std::vector<std::string>& files)
{
    std::string command = GLOWRA_PICTURE_TOOL;
    // The shell sees each argument in single quotes, which keeps spaces whole and stops #00ff00
    // from starting a comment. An argument must not itself contain a single quote.
    for (const std::string& f : files) command += " '" + f + "'";
    // Standard error is dropped, so the messages the tests expect have to arrive on standard
    // output.
    command += " 2>/dev/null";
    TRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
    // Reading to the end first lets the tool finish writing; pclose then waits for it and returns
    // a wait status, not the exit code itself.
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(PictureTool, PrintsSizeOrMessageForEachFile)
{
    TempFolder folder;
    const std::string photo = WriteBytes(folder / "photo.jpg", EncodeJpeg(QImage(40, 30, QImage::Format_RGB32)));
    const std::string bitmap = WriteBytes(folder / "bitmap.BMP", EncodeBmp24(QImage(3, 7, QImage::Format_RGB32)));
    const std::string broken = WriteBytes(folder / "broken.bmp", TBytes(10, 0));
    const std::string missing = folder / "missing.ico";
    // Never written to disk: the expected message is about the extension, not about a file that
    // cannot be opened.
    const std::string cursor = folder / "arrow.cur";

    const TRun good = RunTool({photo, bitmap});
    EXPECT_EQ(good.output, photo + ": 40x30\n" + bitmap + ": 3x7\n");
    EXPECT_EQ(good.status, 0);

    const TRun mixed = RunTool({photo, broken, missing, cursor});
    EXPECT_EQ(mixed.output, photo + ": 40x30\n" + broken + ": Bitmap image is not valid\n" + missing
                                + ": Cannot open file " + missing + "\n" + cursor
                                + ": Unknown picture file extension (.cur)\n");
    // One failure is enough for status 1, though the photo before it was reported normally.
    EXPECT_EQ(mixed.status, 1);
}

TEST(PictureTool, RendersEachPictureAsTheSlideShowDrawsIt)
{
    TempFolder folder;
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    const std::string photo = WriteBytes(folder / "photo.jpg", EncodeJpeg(red));
    const std::string broken = WriteBytes(folder / "broken.bmp", TBytes(10, 0));
    const std::string out = folder / "";

    const TRun ownSize = RunTool({"--render", out, photo, broken});
    EXPECT_EQ(ownSize.status, 1);
    // The output name keeps the old extension and adds .png to it.
    const QImage drawn(QString::fromStdString(folder / "photo.jpg.png"));
    EXPECT_EQ(drawn.size(), QSize(40, 30));
    // JPEG is lossy even at quality 100, hence the tolerance.
    EXPECT_TRUE(Near(drawn.pixel(20, 15), 0xFFFF0000u, 8));
    EXPECT_TRUE(QImage(QString::fromStdString(folder / "broken.bmp.png")).isNull());

    EXPECT_EQ(RunTool({"--render", out, "--size", "8x6", "--background", "#00ff00", photo}).status, 0);
    // The same output file as before, so the new size also shows that the second run replaced it.
    EXPECT_EQ(QImage(QString::fromStdString(folder / "photo.jpg.png")).size(), QSize(8, 6));

    // Drawing options without a folder, or a size that is not one, are a wrong command line.
    for (const std::vector<std::string>& wrong :
        {std::vector<std::string>{"--size", "8x6", photo}, {"--render", out, "--size", "0x6", photo},
            {"--render", out, "--background", "nocolour", photo}, {"--render", out}}) {
        // Every case has at least two arguments, which this label relies on.
        SCOPED_TRACE(wrong[0] + " " + wrong[1]);
        // Status 2 sets a wrong command line apart from a picture that failed, which gives 1.
        EXPECT_EQ(RunTool(wrong).status, 2);
    }
}

} // namespace
} // namespace glowra::test
