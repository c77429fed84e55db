// The shared corpus of real picture files, by its manifest: valid files load with their true
// size, invalid ones give their format's message (or load as the sane picture their data still
// make), and nothing crashes.
#include "PictureFixtures.h"

#include "vcl/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

namespace glowra::test {
namespace {

struct TCorpusFile {
    std::string path;     // relative to the corpus folder
    std::string format;   // bmp, jpeg, ico, emf, wmf
    std::string kind;     // valid, invalid, odd
    std::string note;
};

const std::string kCorpus = GLOWRA_CORPUS_DIR;

std::vector<TCorpusFile> ReadManifest() {
    std::ifstream manifest(kCorpus + "/MANIFEST.tsv");
    std::vector<TCorpusFile> files;
    std::string line;
    std::getline(manifest, line);  // column names
    while (std::getline(manifest, line)) {
        std::vector<std::string> columns;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            columns.push_back(field);
        if (columns.size() >= 8)
            files.push_back({columns[0], columns[1], columns[2], columns[7]});
    }
    return files;
}

TBytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), {});
}

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool IsCursor(const TCorpusFile& f) { return EndsWith(f.path, ".cur"); }

bool HasDecoder(const TCorpusFile& f) {
    return f.format == "bmp" || f.format == "jpeg" || f.format == "ico";
}

// The message a file of this format gives when its data are refused.
bool IsFormatsMessage(const TCorpusFile& f, const std::string& message) {
    if (f.format == "bmp")
        return message == "Bitmap image is not valid";
    if (f.format == "ico")
        return message == "Icon image is not valid";
    const std::string prefix = "JPEG error #";
    int code = 0;
    const char* end = message.data() + message.size();
    const auto parsed = std::from_chars(message.data() + std::min(prefix.size(), message.size()), end, code);
    return f.format == "jpeg" && message.starts_with(prefix) && parsed.ec == std::errc() && parsed.ptr == end &&
           code > 0 && code < JMSG_LASTMSGCODE;
}

// The size a BMP header states, as the manifest's note records it ("[BM hdr=40 127x-64 ...").
QSize BitmapHeaderSize(const TCorpusFile& f) {
    const std::size_t at = f.note.find("[BM hdr=");
    int width = 0;
    int height = 0;
    if (at == std::string::npos || std::sscanf(f.note.c_str() + at, "[BM hdr=%*d %dx%d", &width, &height) != 2)
        return {};
    return QSize(std::abs(width), std::abs(height));
}

// The frame size from a JPEG's SOF segment, turned as its EXIF orientation (recorded in the
// note) turns it.
QSize JpegUprightSize(const TCorpusFile& f) {
    const TBytes bytes = ReadFile(kCorpus + "/" + f.path);
    std::size_t at = 2;
    while (at + 9 <= bytes.size() && bytes[at] == 0xFF) {
        const int marker = bytes[at + 1];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            const int height = bytes[at + 5] << 8 | bytes[at + 6];
            const int width = bytes[at + 7] << 8 | bytes[at + 8];
            const std::size_t orientation = f.note.find("Orientation = ");
            const bool turned = orientation != std::string::npos && orientation + 14 < f.note.size() &&
                                f.note[orientation + 14] >= '5' && f.note[orientation + 14] <= '8';
            return turned ? QSize(height, width) : QSize(width, height);
        }
        at += 2 + (bytes[at + 2] << 8 | bytes[at + 3]);
    }
    return {};
}

// The sizes an icon's directory lists (0 meaning 256).
std::vector<QSize> IconDirectorySizes(const TCorpusFile& f) {
    const TBytes bytes = ReadFile(kCorpus + "/" + f.path);
    std::vector<QSize> sizes;
    const std::size_t count = bytes.size() >= 6 ? bytes[4] | bytes[5] << 8 : 0;
    for (std::size_t i = 0; i < count && 6 + 16 * i + 2 <= bytes.size(); ++i) {
        const std::uint8_t* e = &bytes[6 + 16 * i];
        sizes.emplace_back(e[0] ? e[0] : 256, e[1] ? e[1] : 256);
    }
    return sizes;
}

// Loads a corpus file and draws it at its own size and stretched; the message when it fails.
struct TOutcome {
    std::unique_ptr<vcl::TGraphic> graphic;
    std::string message;
};

TOutcome Load(const TCorpusFile& f) {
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
    void SetUp() override {
        if (!std::filesystem::exists(kCorpus + "/MANIFEST.tsv"))
            GTEST_SKIP() << "the picture corpus folder is absent: " << kCorpus;
        files_ = ReadManifest();
        ASSERT_FALSE(files_.empty()) << "no rows in " << kCorpus << "/MANIFEST.tsv";
    }

    std::vector<TCorpusFile> Files(const std::string& kind) const {
        std::vector<TCorpusFile> chosen;
        for (const TCorpusFile& f : files_)
            if (f.kind == kind && HasDecoder(f) && !IsCursor(f))
                chosen.push_back(f);
        return chosen;
    }

    std::vector<TCorpusFile> files_;
};

TEST_F(PictureCorpus, ValidFilesLoadWithTheirTrueSize) {
    for (const TCorpusFile& f : Files("valid")) {
        SCOPED_TRACE(f.path);
        const TOutcome outcome = Load(f);
        ASSERT_TRUE(outcome.graphic) << outcome.message;
        const QSize size(outcome.graphic->Width(), outcome.graphic->Height());
        if (f.format == "bmp") {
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

TEST_F(PictureCorpus, InvalidFilesGiveTheirFormatsMessageUnlessTheirDataMakeASanePicture) {
    for (const TCorpusFile& f : Files("invalid")) {
        SCOPED_TRACE(f.path + " (" + f.note + ")");
        const TOutcome outcome = Load(f);
        if (!outcome.graphic) {
            EXPECT_TRUE(IsFormatsMessage(f, outcome.message)) << outcome.message;
            continue;
        }
        // Loading is fine only where a lenient decoder shows the file too, at its stated size.
        EXPECT_NE(f.note.find("ImageMagick 6.9.11: decodes"), std::string::npos);
        if (f.format == "bmp") {
            EXPECT_EQ(QSize(outcome.graphic->Width(), outcome.graphic->Height()), BitmapHeaderSize(f));
        }
    }
}

TEST_F(PictureCorpus, OddFilesLoadOrGiveTheirFormatsMessage) {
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

TEST_F(PictureCorpus, CursorFilesHaveAnUnknownExtension) {
    int cursors = 0;
    for (const TCorpusFile& f : files_) {
        if (!IsCursor(f))
            continue;
        SCOPED_TRACE(f.path);
        ++cursors;
        EXPECT_EQ(Load(f).message, "Unknown picture file extension (.cur)");
    }
    EXPECT_GT(cursors, 0) << "the corpus lists no cursor files";
}

// Formats without a decoder yet (metafiles) included: whatever a file holds, loading ends in a
// picture or in the layer's exception, never in a crash or another kind of failure.
TEST_F(PictureCorpus, EveryFileLoadsOrFailsWithTheLayersException) {
    for (const TCorpusFile& f : files_) {
        SCOPED_TRACE(f.path);
        const TOutcome outcome = Load(f);
        EXPECT_TRUE(outcome.graphic || !outcome.message.empty());
    }
}

} // namespace
} // namespace glowra::test
