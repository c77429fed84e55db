// The slide show as a user sees it: where each picture goes, its frame, the order and the pace.
#include "tests/e2e/Harness.h"

#include <algorithm>
#include <ctime>
#include <iostream>
#include <numeric>

namespace e2e {
namespace {

using SlideShowTest = GlowraTest;

// Sorted without regard to case: apple, Beach, cat (byte order would put Beach first). Odd sizes
// show that the halves are taken separately: 768/2 - 301/2 = 234, not (768 - 301)/2 = 233.
const std::vector<SolidPicture> kSorted = {
    {"apple.bmp", 201, 301, {220, 30, 30}},
    {"Beach.bmp", 120, 80, {30, 200, 30}},
    {"cat.BMP", 333, 155, {40, 40, 230}},
};

std::string Describe(const std::vector<Sighting>& sightings, const std::vector<SolidPicture>& pictures)
{
    std::string text;
    for (const auto& sighting : sightings) {
        text += sighting.state < 0 ? std::string("<none of them>") : pictures[static_cast<size_t>(sighting.state)].name;
        text += " ";
    }
    return text;
}

void ExpectTicksAbout(const std::vector<Sighting>& sightings, Millis delay)
{
    // The first sighting dates from when watching began; the pace shows from the second on.
    for (size_t i = 2; i < sightings.size(); ++i) {
        const auto gap = std::chrono::duration_cast<Millis>(sightings[i].since - sightings[i - 1].since);
        EXPECT_GE(gap, delay * 7 / 10) << "change " << i;
        EXPECT_LE(gap, delay * 5 / 2) << "change " << i;
    }
}

TEST_F(SlideShowTest, ShowsSortedPicturesCentredInRaisedFramesEverySecond)
{
    const std::string folder = Box().MakePictureFolder("colours", kSorted);
    Box().WriteStore({{"Path", folder}, {"Delay", "1000"}, {"Randomize", "0"}, {"Frames", "1"}, {"AutoPlay", "0"},
        {"FillScreen", "0"}});
    // Over the bare root window the server's own pointer shows; this proves the check below can fail.
    const std::optional<bool> blankBefore = X().PointerIsBlank();
    if (blankBefore) {
        ASSERT_FALSE(*blankBefore);
    }

    Process& glowra = StartGlowra();
    const auto window = WaitForFullScreenWindow(glowra.Pid());
    ASSERT_TRUE(window) << "no window covering the screen; output:\n" << glowra.Output();

    const auto seen =
        WatchStates([](const Image& screen) { return ShownPicture(screen, kSorted, Framing::Double); }, 4, 15s);
    ASSERT_FALSE(seen.empty());
    SaveScreenshot(seen.front().screen, "first");
    EXPECT_TRUE(ShowsCentred(seen.front().screen, kSorted[0], Framing::Double));
    const std::vector<int> expected{0, 1, 2, 0};
    std::vector<int> states;
    for (const auto& sighting : seen) states.push_back(sighting.state);
    ASSERT_EQ(states, expected) << "shown: " << Describe(seen, kSorted);
    SaveScreenshot(seen[2].screen, "third");
    ExpectTicksAbout(seen, 1000ms);

    ASSERT_TRUE(MoveMouse(20, 20));
    if (!blankBefore) {
        std::cout << "[ skipped  ] pointer check: built without XFixes\n";
        return;
    }
    EXPECT_TRUE(PollUntil([&] { return X().PointerIsBlank() == true; }, 5s)) << "a pointer shows over the window";
    ASSERT_TRUE(MoveMouse(512, 384));
    EXPECT_TRUE(PollUntil([&] { return X().PointerIsBlank() == true; }, 5s)) << "a pointer shows over the picture";
}

// The order a shuffle seeded with seed gives to count pictures in listing order: the saver's
// documented generator, drawn without replacement.
std::vector<int> ShuffledOrder(uint32_t seed, int count)
{
    uint64_t state = seed;
    std::vector<int> left(static_cast<size_t>(count));
    std::iota(left.begin(), left.end(), 0);
    std::vector<int> order;
    while (!left.empty()) {
        state = state * ((uint64_t{346} << 32) + 20021) + 1;
        const auto draw = static_cast<size_t>((state >> 32) & 0x7FFFFFFF);
        const auto at = left.begin() + static_cast<std::ptrdiff_t>(draw % left.size());
        order.push_back(*at);
        left.erase(at);
    }
    return order;
}

TEST_F(SlideShowTest, ShuffleShowsEveryPictureOnceARoundInTheOrderOfItsSeed)
{
    // In listing order.
    const std::vector<SolidPicture> pictures = {
        {"a.bmp", 100, 100, {250, 250, 0}},
        {"b.bmp", 140, 90, {0, 250, 250}},
        {"c.bmp", 90, 160, {250, 0, 250}},
        {"d.bmp", 260, 40, {250, 130, 0}},
        {"e.bmp", 60, 60, {130, 250, 130}},
    };
    const int count = static_cast<int>(pictures.size());
    const std::string folder = Box().MakePictureFolder("shuffled", pictures);
    Box().WriteStore({{"Path", folder}, {"Delay", "1000"}, {"Randomize", "1"}, {"AutoPlay", "0"}});

    // The play list is drawn while the window is created, seeded with the time in whole seconds.
    const auto firstSeed = static_cast<uint32_t>(std::time(nullptr));
    Process& glowra = StartGlowra();
    ASSERT_TRUE(WaitForFullScreenWindow(glowra.Pid())) << glowra.Output();
    const auto lastSeed = static_cast<uint32_t>(std::time(nullptr));
    // One round and the first of the next.
    const auto seen = WatchStates(
        [&](const Image& screen) { return ShownPicture(screen, pictures, Framing::Double); }, pictures.size() + 1, 25s);
    ASSERT_FALSE(seen.empty());
    SaveScreenshot(seen.front().screen, "first");
    ASSERT_EQ(seen.size(), pictures.size() + 1) << "shown: " << Describe(seen, pictures);

    std::vector<int> round;
    for (int i = 0; i < count; ++i) round.push_back(seen[static_cast<size_t>(i)].state);
    std::vector<int> sorted = round;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> all(pictures.size());
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(sorted, all) << "shown: " << Describe(seen, pictures);
    // Wrapping around starts the same round again; the play list is not drawn anew.
    EXPECT_EQ(seen.back().state, round.front()) << "shown: " << Describe(seen, pictures);
    bool seedMatches = false;
    for (uint32_t seed = firstSeed; seed <= lastSeed; ++seed)
        seedMatches = seedMatches || ShuffledOrder(seed, count) == round;
    EXPECT_TRUE(seedMatches) << "shown: " << Describe(seen, pictures) << "; expected the order of a seed from "
                             << firstSeed << " to " << lastSeed << ", such as "
                             << testing::PrintToString(ShuffledOrder(firstSeed, count));
    ExpectTicksAbout(seen, 1000ms);
}

TEST_F(SlideShowTest, FillScreenStretchesEveryPictureOverTheWholeScreen)
{
    const std::vector<SolidPicture> pictures = {
        {"a-small.bmp", 40, 30, {200, 60, 0}},
        {"b-wide.bmp", 300, 20, {0, 90, 200}},
    };
    const std::string folder = Box().MakePictureFolder("filled", pictures);
    Box().WriteStore({{"Path", folder}, {"Delay", "1000"}, {"Randomize", "0"}, {"Frames", "1"}, {"AutoPlay", "0"},
        {"FillScreen", "1"}});

    Process& glowra = StartGlowra();
    ASSERT_TRUE(WaitForFullScreenWindow(glowra.Pid())) << glowra.Output();
    const auto seen = WatchStates(
        [&](const Image& screen) {
            for (size_t i = 0; i < pictures.size(); ++i) {
                if (screen.IsSolid(Rect{0, 0, screen.Width(), screen.Height()}, pictures[i].colour)) return int(i);
            }
            return -1;
        },
        3, 15s);
    ASSERT_FALSE(seen.empty());
    SaveScreenshot(seen.front().screen, "first");
    std::vector<int> states;
    for (const auto& sighting : seen) states.push_back(sighting.state);
    EXPECT_EQ(states, (std::vector<int>{0, 1, 0})) << "shown: " << Describe(seen, pictures);
    if (seen.front().state != 0) {
        EXPECT_TRUE(ShowsFilled(seen.front().screen, pictures[0].colour));
    }
}

// The frame needs at least 6 pixels above and to the left of the centred picture; a picture larger
// than the screen is cut on all sides. One show walks through the cases in listing order.
TEST_F(SlideShowTest, FrameOnlyWhereTheCentredPictureLeavesSixPixels)
{
    struct Case {
        SolidPicture picture;
        Framing framing;
    };
    const std::vector<Case> cases = {
        {{"1-top-6.bmp", 200, 756, {200, 0, 0}}, Framing::Double},
        {{"2-top-5.bmp", 200, 758, {0, 200, 0}}, Framing::None},
        {{"3-left-6.bmp", 1012, 100, {0, 0, 200}}, Framing::Double},
        {{"4-left-5.bmp", 1014, 100, {200, 200, 0}}, Framing::None},
        {{"5-larger.bmp", 1200, 900, {0, 200, 200}}, Framing::None},
    };
    std::vector<SolidPicture> pictures;
    for (const Case& c : cases) pictures.push_back(c.picture);
    const std::string folder = Box().MakePictureFolder("margins", pictures);
    Box().WriteStore({{"Path", folder}, {"Delay", "1000"}, {"Randomize", "0"}, {"Frames", "1"}, {"AutoPlay", "0"},
        {"FillScreen", "0"}});

    Process& glowra = StartGlowra();
    ASSERT_TRUE(WaitForFullScreenWindow(glowra.Pid())) << glowra.Output();
    const auto seen = WatchStates(
        [&](const Image& screen) {
            for (size_t i = 0; i < cases.size(); ++i) {
                if (ShowsCentred(screen, cases[i].picture, cases[i].framing)) return int(i);
            }
            return -1;
        },
        cases.size(), 20s);
    ASSERT_FALSE(seen.empty());
    for (const auto& sighting : seen) {
        SaveScreenshot(sighting.screen, sighting.state < 0 ? "unexpected" : cases[size_t(sighting.state)].picture.name);
    }
    std::vector<int> states;
    for (const auto& sighting : seen) states.push_back(sighting.state);
    EXPECT_EQ(states, (std::vector<int>{0, 1, 2, 3, 4})) << "shown: " << Describe(seen, pictures);
    for (const auto& sighting : seen) {
        if (sighting.state >= 0) continue;
        for (const Case& c : cases) EXPECT_TRUE(ShowsCentred(sighting.screen, c.picture, c.framing));
    }
}

} // namespace
} // namespace e2e
