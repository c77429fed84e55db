// Metafiles in the slide show: played at their own size centred, or stretched over the screen in
// fill mode. Two drawings made here show where the picture goes pixel by pixel; drawings from the
// shared picture corpus, when it is there, are shown too and saved as screenshots to look at.
#include "tests/e2e/Harness.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};

void Put(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void Save(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// An enhanced metafile of 2 x 1 inches (192 x 96 pixels at 96 dots per inch), red all over.
std::string RedEmf()
{
    std::string records;
    const auto record = [&](uint32_t type, std::initializer_list<uint32_t> fields) {
        Put(records, type, 4);
        Put(records, static_cast<uint32_t>(8 + 4 * fields.size()), 4);
        for (uint32_t f : fields) Put(records, f, 4);
    };
    record(39, {1, 0, 0x000000FF, 0}); // a red brush
    record(37, {1});
    record(37, {0x80000008u}); // no pen
    record(43, {0, 0, 508, 254}); // the whole frame, in device units of 10 a millimetre
    std::string file;
    Put(file, 1, 4);
    Put(file, 108, 4);
    for (uint32_t v : {0u, 0u, 507u, 253u, 0u, 0u, 5080u, 2540u}) Put(file, v, 4);
    Put(file, 0x464D4520, 4);
    Put(file, 0x10000, 4);
    Put(file, static_cast<uint32_t>(108 + records.size() + 20), 4);
    Put(file, 7, 4);
    Put(file, 2, 2);
    Put(file, 0, 2);
    for (uint32_t v : {0u, 0u, 0u, 1000u, 1000u, 100u, 100u, 0u, 0u, 0u, 100000u, 100000u}) Put(file, v, 4);
    file += records;
    for (uint32_t v : {14u, 20u, 0u, 16u, 20u}) Put(file, v, 4);
    return file;
}

// An old-style metafile behind the placeable header, 1 x 0.5 inches (96 x 48 pixels), blue all over.
std::string BlueWmf()
{
    std::string records;
    const auto record = [&](uint16_t function, std::initializer_list<uint16_t> params) {
        Put(records, static_cast<uint32_t>(3 + params.size()), 4);
        Put(records, function, 2);
        for (uint16_t p : params) Put(records, p, 2);
    };
    record(0x020B, {0, 0}); // window origin
    record(0x020C, {720, 1440}); // window extent
    record(0x02FA, {5, 0, 0, 0, 0}); // no pen
    record(0x012D, {0});
    record(0x02FC, {0, 0x0000, 0xFF, 0}); // a blue brush
    record(0x012D, {1});
    record(0x041B, {720, 1440, 0, 0}); // the whole window
    record(0x0000, {});
    std::string placeable;
    Put(placeable, 0x9AC6CDD7, 4);
    for (uint32_t v : {0u, 0u, 0u, 1440u, 720u, 1440u}) Put(placeable, v, 2);
    Put(placeable, 0, 4);
    uint16_t checksum = 0;
    for (size_t i = 0; i < placeable.size(); i += 2)
        checksum ^=
            static_cast<uint16_t>(static_cast<uint8_t>(placeable[i]) | static_cast<uint8_t>(placeable[i + 1]) << 8);
    Put(placeable, checksum, 2);
    std::string header;
    for (uint32_t v : {1u, 9u, 0x0300u}) Put(header, v, 2);
    Put(header, static_cast<uint32_t>((18 + records.size()) / 2), 4);
    Put(header, 2, 2);
    Put(header, 8, 4);
    Put(header, 0, 2);
    return placeable + header + records;
}

// The drawings of the corpus that join the show, when the corpus is there.
std::vector<std::string> CorpusDrawings()
{
    const fs::path corpus = GLOWRA_CORPUS_DIR;
    std::vector<std::string> found;
    for (const char* name : {"wmf/valid/imagemagick-clock.wmf", "emf/valid/libemf2svg-test-013.emf"}) {
        if (fs::exists(corpus / name)) found.push_back(fs::canonical(corpus / name).string());
    }
    return found;
}

Rect Inset(const Rect& r, int by)
{
    return Rect{r.left + by, r.top + by, r.width - 2 * by, r.height - 2 * by};
}

// The picture's colour over its place (its very edges may blend, being smoothed), black for a few
// pixels around it.
bool ShowsSolidAt(const Image& screen, const Rect& place, Rgb colour)
{
    if (!screen.IsSolid(Inset(place, 2), colour)) return false;
    const Rect around = Inset(place, -8);
    return screen.IsSolid(Rect{around.left, around.top, around.width, 6}, kBlack)
           && screen.IsSolid(Rect{around.left, place.top + place.height + 2, around.width, 6}, kBlack)
           && screen.IsSolid(Rect{around.left, around.top, 6, around.height}, kBlack)
           && screen.IsSolid(Rect{place.left + place.width + 2, around.top, 6, around.height}, kBlack);
}

bool AllBlack(const Image& screen)
{
    return screen.IsSolid(Rect{0, 0, screen.Width(), screen.Height()}, kBlack);
}

} // namespace

class MetafileSlideTest : public GlowraTest {
protected:
    // A show of the two drawings made here and the corpus ones, every 1.5 seconds, without frames.
    void ShowMetafiles(bool fill);
};

void MetafileSlideTest::ShowMetafiles(bool fill)
{
    ChildHome& box = Box();
    const std::string folder = box.Home() + "/metafiles";
    fs::create_directories(folder);
    Save(folder + "/1-red.emf", RedEmf());
    Save(folder + "/2-blue.wmf", BlueWmf());
    const std::vector<std::string> drawings = CorpusDrawings();
    for (size_t i = 0; i < drawings.size(); ++i)
        fs::copy_file(
            drawings[i], folder + "/" + std::to_string(3 + i) + "-" + fs::path(drawings[i]).filename().string());
    box.WriteStore({{"Path", folder}, {"Delay", "1500"}, {"Randomize", "0"}, {"Frames", "0"}, {"AutoPlay", "0"},
        {"FillScreen", fill ? "1" : "0"}});

    Process& glowra = StartGlowra();
    ASSERT_TRUE(WaitForFullScreenWindow(glowra.Pid())) << glowra.Output();
    const std::string mode = fill ? "fill" : "centred";
    const Rect screenRect{0, 0, XServer::kWidth, XServer::kHeight};
    const struct {
        const char* name;
        Rgb colour;
        Rect place;
    } made[] = {
        {"red-emf", kRed, fill ? screenRect : CentredPlace(XServer::kWidth, XServer::kHeight, 192, 96)},
        {"blue-wmf", kBlue, fill ? screenRect : CentredPlace(XServer::kWidth, XServer::kHeight, 96, 48)},
    };
    Image screen;
    for (const auto& m : made) {
        const bool shown = WaitForScreen(
            [&](const Image& s) {
                return fill ? s.IsSolid(Inset(m.place, 2), m.colour) : ShowsSolidAt(s, m.place, m.colour);
            },
            10s, screen);
        SaveScreenshot(screen, mode + "-" + m.name);
        EXPECT_TRUE(shown) << m.name << " is not shown " << mode << "; output:\n" << glowra.Output();
    }
    // The corpus drawings: each a screen neither black nor the last one, saved once it has settled.
    Image last = screen;
    for (size_t i = 0; i < drawings.size(); ++i) {
        const auto differs = [&](const Image& s) {
            if (AllBlack(s)) return false;
            for (int y = 0; y < s.Height(); y += 4) {
                for (int x = 0; x < s.Width(); x += 4) {
                    if (s.Pixel(x, y) != last.Pixel(x, y)) return true;
                }
            }
            return false;
        };
        const bool shown = WaitForScreen(differs, 10s, screen);
        EXPECT_TRUE(shown) << fs::path(drawings[i]).filename() << " is not shown " << mode;
        // A screenshot for a person: the first grab that shows the same as the one before it, the
        // repaint done.
        Image previous = screen;
        WaitForScreen(
            [&](const Image& s) {
                const bool settled = s == previous;
                previous = s;
                return settled;
            },
            2s, screen);
        SaveScreenshot(screen, mode + "-" + fs::path(drawings[i]).stem().string());
        last = screen;
    }
}

TEST_F(MetafileSlideTest, MetafilesPlayCentredAtTheirOwnSize)
{
    ShowMetafiles(false);
}

TEST_F(MetafileSlideTest, MetafilesPlayStretchedOverTheScreenInFillMode)
{
    ShowMetafiles(true);
}

} // namespace e2e
