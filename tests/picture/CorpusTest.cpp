// The shared corpus of real picture files, by its manifest: valid files load with their true
// size, invalid ones give their format's message (or load as the sane picture their data still
// make), and nothing crashes. Metafiles also load and show within a second.
#include "PictureFixtures.h"

#include "vcl/Exceptions.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>
#include <sys/resource.h>

namespace glowra::test {
namespace {

struct TCorpusFile {
    std::string path; // relative to the corpus folder
    std::string format; // bmp, jpeg, ico, emf, wmf
    std::string kind; // valid, invalid, odd
    std::string note;
};

const std::string kCorpus = GLOWRA_CORPUS_DIR;

std::vector<TCorpusFile> ReadManifest()
{
    std::ifstream manifest(kCorpus + "/MANIFEST.tsv");
    std::vector<TCorpusFile> files;
    std::string line;
    std::getline(manifest, line); // column names
    while (std::getline(manifest, line)) {
        std::vector<std::string> columns;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');) columns.push_back(field);
        if (columns.size() >= 8) files.push_back({columns[0], columns[1], columns[2], columns[7]});
    }
    return files;
}

TBytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), {});
}

bool EndsWith(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool IsCursor(const TCorpusFile& f)
{
    return EndsWith(f.path, ".cur");
}

bool IsMetafile(const TCorpusFile& f)
{
    return f.format == "emf" || f.format == "wmf";
}

bool HasDecoder(const TCorpusFile& f)
{
    return f.format == "bmp" || f.format == "jpeg" || f.format == "ico" || IsMetafile(f);
}

// An old-style metafile without the placeable header, which the slide show refuses.
bool IsBareWmf(const TCorpusFile& f)
{
    return f.format == "wmf" && f.note.find("NON-placeable") != std::string::npos;
}

// The message a file of this format gives when its data are refused.
bool IsFormatsMessage(const TCorpusFile& f, const std::string& message)
{
    if (f.format == "bmp") return message == "Bitmap image is not valid";
    if (f.format == "ico") return message == "Icon image is not valid";
    if (IsMetafile(f)) return message == "Metafile is not valid";
    const std::string prefix = "JPEG error #";
    int code = 0;
    const char* end = message.data() + message.size();
    const auto parsed = std::from_chars(message.data() + std::min(prefix.size(), message.size()), end, code);
    return f.format == "jpeg" && message.starts_with(prefix) && parsed.ec == std::errc() && parsed.ptr == end
           && code > 0 && code < JMSG_LASTMSGCODE;
}

// The size a BMP header states, as the manifest's note records it ("[BM hdr=40 127x-64 ...").
QSize BitmapHeaderSize(const TCorpusFile& f)
{
    const std::size_t at = f.note.find("[BM hdr=");
    int width = 0;
    int height = 0;
    if (at == std::string::npos || std::sscanf(f.note.c_str() + at, "[BM hdr=%*d %dx%d", &width, &height) != 2)
        return {};
    return QSize(std::abs(width), std::abs(height));
}

// The frame size from a JPEG's SOF segment, turned as its EXIF orientation (recorded in the
// note) turns it.
QSize JpegUprightSize(const TCorpusFile& f)
{
    const TBytes bytes = ReadFile(kCorpus + "/" + f.path);
    std::size_t at = 2;
    while (at + 9 <= bytes.size() && bytes[at] == 0xFF) {
        const int marker = bytes[at + 1];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            const int height = bytes[at + 5] << 8 | bytes[at + 6];
            const int width = bytes[at + 7] << 8 | bytes[at + 8];
            const std::size_t orientation = f.note.find("Orientation = ");
            const bool turned = orientation != std::string::npos && orientation + 14 < f.note.size()
                                && f.note[orientation + 14] >= '5' && f.note[orientation + 14] <= '8';
            return turned ? QSize(height, width) : QSize(width, height);
        }
        at += 2 + (bytes[at + 2] << 8 | bytes[at + 3]);
    }
    return {};
}

// The sizes an icon's directory lists (0 meaning 256).
std::vector<QSize> IconDirectorySizes(const TCorpusFile& f)
{
    const TBytes bytes = ReadFile(kCorpus + "/" + f.path);
    std::vector<QSize> sizes;
    const std::size_t count = bytes.size() >= 6 ? bytes[4] | bytes[5] << 8 : 0;
    for (std::size_t i = 0; i < count && 6 + 16 * i + 2 <= bytes.size(); ++i) {
        const std::uint8_t* e = &bytes[6 + 16 * i];
        sizes.emplace_back(e[0] ? e[0] : 256, e[1] ? e[1] : 256);
    }
    return sizes;
}

// A metafile's own size at 96 dots per inch (no screen in these tests): the enhanced header's
// frame in hundredths of a millimetre, or the placeable header's box over its units per inch.
QSize MetafileHeaderSize(const TCorpusFile& f)
{
    const TBytes b = ReadFile(kCorpus + "/" + f.path);
    const auto i32 = [&](std::size_t at) {
        return static_cast<std::int32_t>(b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | b.at(at + 3) << 24);
    };
    const auto i16 = [&](std::size_t at) { return static_cast<std::int16_t>(b.at(at) | b.at(at + 1) << 8); };
    const auto pixels = [](double inches) { return static_cast<int>(std::lround(inches * 96)); };
    if (f.format == "emf" || i32(0) == 1)
        return QSize(pixels(std::abs(i32(32) - i32(24)) / 2540.0), pixels(std::abs(i32(36) - i32(28)) / 2540.0));
    const double unitsPerInch = static_cast<std::uint16_t>(i16(14));
    return QSize(pixels(std::abs(i16(10) - i16(6)) / unitsPerInch), pixels(std::abs(i16(12) - i16(8)) / unitsPerInch));
}

// Loads a corpus file and draws it at its own size and stretched; the message when it fails.
struct TOutcome {
    std::unique_ptr<vcl::TGraphic> graphic;
    std::string message;
};

TOutcome Load(const TCorpusFile& f)
{
    TOutcome outcome;
    try {
        outcome.graphic = vcl::LoadGraphicFromFile(kCorpus + "/" + f.path);
    } catch (const vcl::Exception& e) {
        outcome.message = e.Message();
        return outcome;
    }
    const QSize own(std::clamp(outcome.graphic->Width(), 1, 1024), std::clamp(outcome.graphic->Height(), 1, 1024));
    Render(*outcome.graphic, own, QRect(QPoint(0, 0), own));
    Render(*outcome.graphic, QSize(64, 48), QRect(0, 0, 64, 48));
    return outcome;
}

class PictureCorpus : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(kCorpus + "/MANIFEST.tsv"))
            GTEST_SKIP() << "the picture corpus folder is absent: " << kCorpus;
        files_ = ReadManifest();
        ASSERT_FALSE(files_.empty()) << "no rows in " << kCorpus << "/MANIFEST.tsv";
    }

    std::vector<TCorpusFile> Files(const std::string& kind) const
    {
        std::vector<TCorpusFile> chosen;
        for (const TCorpusFile& f : files_)
            if (f.kind == kind && HasDecoder(f) && !IsCursor(f)) chosen.push_back(f);
        return chosen;
    }

    std::vector<TCorpusFile> files_;
};

TEST_F(PictureCorpus, ValidFilesLoadWithTheirTrueSize)
{
    for (const TCorpusFile& f : Files("valid")) {
        SCOPED_TRACE(f.path);
        const TOutcome outcome = Load(f);
        if (IsBareWmf(f)) {
            EXPECT_EQ(outcome.message, "Metafile is not valid");
            continue;
        }
        ASSERT_TRUE(outcome.graphic) << outcome.message;
        const QSize size(outcome.graphic->Width(), outcome.graphic->Height());
        if (IsMetafile(f)) {
            EXPECT_EQ(size, MetafileHeaderSize(f));
        } else if (f.format == "bmp") {
            EXPECT_EQ(size, BitmapHeaderSize(f));
        } else if (f.format == "jpeg") {
            EXPECT_EQ(size, JpegUprightSize(f));
        } else {
            // The entry shown is one the directory lists, the standard size when there is one.
            const std::vector<QSize> listed = IconDirectorySizes(f);
            EXPECT_NE(std::find(listed.begin(), listed.end(), size), listed.end());
            if (std::find(listed.begin(), listed.end(), QSize(32, 32)) != listed.end()) {
                EXPECT_EQ(size, QSize(32, 32));
            }
        }
    }
}

TEST_F(PictureCorpus, InvalidFilesGiveTheirFormatsMessageUnlessTheirDataMakeASanePicture)
{
    for (const TCorpusFile& f : Files("invalid")) {
        SCOPED_TRACE(f.path + " (" + f.note + ")");
        const TOutcome outcome = Load(f);
        if (!outcome.graphic) {
            EXPECT_TRUE(IsFormatsMessage(f, outcome.message)) << outcome.message;
            continue;
        }
        // Loading is fine only where a lenient decoder shows the file too, at its stated size, or
        // where a metafile player plays what it can of it (drawn above without fault).
        if (IsMetafile(f)) continue;
        EXPECT_NE(f.note.find("ImageMagick 6.9.11: decodes"), std::string::npos);
        if (f.format == "bmp") {
            EXPECT_EQ(QSize(outcome.graphic->Width(), outcome.graphic->Height()), BitmapHeaderSize(f));
        }
    }
}

TEST_F(PictureCorpus, OddFilesLoadOrGiveTheirFormatsMessage)
{
    for (const TCorpusFile& f : Files("odd")) {
        SCOPED_TRACE(f.path);
        const TOutcome outcome = Load(f);
        if (outcome.graphic) {
            EXPECT_GT(outcome.graphic->Width(), 0);
            EXPECT_GT(outcome.graphic->Height(), 0);
        } else {
            EXPECT_TRUE(IsFormatsMessage(f, outcome.message)) << outcome.message;
        }
    }
}

TEST_F(PictureCorpus, CursorFilesHaveAnUnknownExtension)
{
    int cursors = 0;
    for (const TCorpusFile& f : files_) {
        if (!IsCursor(f)) continue;
        SCOPED_TRACE(f.path);
        ++cursors;
        EXPECT_EQ(Load(f).message, "Unknown picture file extension (.cur)");
    }
    EXPECT_GT(cursors, 0) << "the corpus lists no cursor files";
}

// Whatever a file holds, loading ends in a picture or in the layer's exception, never in a crash
// or another kind of failure.
TEST_F(PictureCorpus, EveryFileLoadsOrFailsWithTheLayersException)
{
    for (const TCorpusFile& f : files_) {
        SCOPED_TRACE(f.path);
        const TOutcome outcome = Load(f);
        EXPECT_TRUE(outcome.graphic || !outcome.message.empty());
    }
}

// A slide shows a metafile within a second: loaded, then played at its own size (centred) or over
// a full-HD screen (fill), whatever the file holds. The time is the processor time the process
// spends in its own code, so that neither other work on the machine counts nor the kernel's share,
// which follows the machine rather than the file: on a virtual machine of fifteen processors,
// waking Qt's image threads cost up to 2.3 s of kernel time (4 s under the sanitizers) for files
// whose own work took under 15 ms. The kernel's and the wall time are printed beside it.
struct TTimes {
    double userMs = 0;
    double kernelMs = 0;
};

TTimes ProcessTimes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return {ms(usage.ru_utime), ms(usage.ru_stime)};
}

TEST_F(PictureCorpus, MetafilesLoadAndShowWithinASecond)
{
    using TClock = std::chrono::steady_clock;
    constexpr double kLimitMs = 1000;
    int metafiles = 0;
    for (const TCorpusFile& f : files_) {
        if (!IsMetafile(f)) continue;
        SCOPED_TRACE(f.path);
        ++metafiles;
        for (const bool fill : {false, true}) {
            const TTimes before = ProcessTimes();
            const TClock::time_point start = TClock::now();
            try {
                const auto graphic = vcl::LoadGraphicFromFile(kCorpus + "/" + f.path);
                const QSize area = fill ? QSize(1920, 1080) : QSize(graphic->Width(), graphic->Height());
                QImage screen(std::min(area.width(), 1920), std::min(area.height(), 1080), QImage::Format_RGB32);
                QPainter painter(&screen);
                graphic->Draw(painter, QRect(QPoint(0, 0), area));
            } catch (const vcl::EInvalidGraphic&) {}
            const TTimes after = ProcessTimes();
            const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start);
            const double user = after.userMs - before.userMs;
            EXPECT_LT(user, kLimitMs) << (fill ? "fill: " : "centred: ") << user << " ms of processor time, "
                                      << after.kernelMs - before.kernelMs << " ms in the kernel, " << wall.count()
                                      << " ms wall";
        }
    }
    EXPECT_GT(metafiles, 0) << "the corpus lists no metafiles";
}

} // namespace
} // namespace glowra::test
