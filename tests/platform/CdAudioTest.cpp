// CD drives: which devices are drives D to G, how a disc lists as "*.cda" files, and the machine's
// device layer on paths that are no CD drive, which is all that machines without a drive offer.
#include "platform/CdAudio.h"
#include "platform/CdAudioFake.h"
#include "platform/CdAudioLinux.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

using test::ScopedEnv;
using test::TempFolder;
using Names = std::vector<std::string>;

// The text is split at each ':' and the position of an entry gives its letter, the first being D
// and the fourth G. An empty text gives no entries at all, while a trailing ':' adds an empty one.
// Entries after the fourth are dropped, so "e" and "f" of the six-entry row vanish.
TEST(CdDriveList, EntriesNameDrivesDToGInOrder)
{
    const struct {
        const char* text;
        Names drives;
    } rows[] = {
        {"", {}},
        {"/dev/sr1", {"/dev/sr1"}},
        {"/dev/sr1:/dev/sr0", {"/dev/sr1", "/dev/sr0"}},
        {"::/dev/sr4", {"", "", "/dev/sr4"}}, // D and E without a drive
        {"/dev/sr0:", {"/dev/sr0", ""}},
        {"a:b:c:d:e:f", {"a", "b", "c", "d"}},
    };
    for (const auto& row : rows) EXPECT_EQ(ParseCdDriveList(row.text), row.drives) << '"' << row.text << '"';
}

TEST(CdDriveList, LettersDToGAnyCaseMapThroughTheMachinesDrives)
{
    // Splits into "/dev/sr3", "" and "/dev/sr1" for D, E and F. E has an empty entry and G lies
    // past the end of the list, yet both answer with an empty device, as do letters outside D to
    // G.
    const ScopedEnv drives("GLOWRA_CD_DRIVES", "/dev/sr3::/dev/sr1");
    const struct {
        char letter;
        const char* device;
    } rows[] = {{'d', "/dev/sr3"}, {'D', "/dev/sr3"}, {'e', ""}, {'F', "/dev/sr1"}, {'g', ""}, {'c', ""}, {'h', ""},
        {'a', ""}, {'1', ""}};
    for (const auto& row : rows) EXPECT_EQ(CdDriveDevice(row.letter), row.device) << row.letter;
}

TEST(CdDriveList, TheFakeTakesThePlaceOfTheMachinesDrivesWhileItLives)
{
    const ScopedEnv drives("GLOWRA_CD_DRIVES", "/dev/sr7");
    {
        // The variable has one entry, for D only, so "/x/e" for E can come from nowhere but the
        // fake. The inner scope ends the fake's life before the last check.
        const FakeCdSystem fake({"/x/d", "/x/e"});
        EXPECT_EQ(CdDriveDevice('e'), "/x/e");
    }
    EXPECT_EQ(CdDriveDevice('d'), "/dev/sr7");
}

TEST(CdAddress, MinutesSecondsAndFramesRoundTrip)
{
    // A second has 75 frames and a minute 60 seconds: 4499 is 59 * 75 + 74 and 4500 is 60 * 75.
    // Address 150 is plain 0:02:00, so no lead-in offset is taken off. The last row gets its
    // address from FromMsf itself and thus checks the way there and back, not a number of its own.
    const struct {
        int address;
        CdMsf msf;
    } rows[] = {{0, {0, 0, 0}}, {150, {0, 2, 0}}, {74, {0, 0, 74}}, {75, {0, 1, 0}}, {4499, {0, 59, 74}},
        {4500, {1, 0, 0}}, {FromMsf(79, 59, 74), {79, 59, 74}}};
    for (const auto& row : rows) {
        const CdMsf msf = ToMsf(row.address);
        EXPECT_EQ(std::tie(msf.minute, msf.second, msf.frame), std::tie(row.msf.minute, row.msf.second, row.msf.frame))
            << row.address;
        EXPECT_EQ(FromMsf(msf.minute, msf.second, msf.frame), row.address);
    }
}

TEST(CdListing, OneTrackFilePerAudioTrackAsTheMaskPicksThem)
{
    FakeCdSystem fake;
    const FakeCdTrack audio{}, data{false, 1000};
    // The number in a name is the track's place on the disc, data tracks counted: data, audio,
    // audio gives Track02 and Track03, not 01 and 02. Two digits with a leading zero make name
    // order equal track order. A track is added once for each pattern that matches it.
    const struct {
        const char* what;
        FakeCdDisc disc;
        const char* mask;
        Names names;
    } rows[] = {
        {"audio CD", AudioCd(3), "*.cda", {"Track01.cda", "Track02.cda", "Track03.cda"}},
        {"two digits keep track order", AudioCd(11), "*1*.cda", {"Track01.cda", "Track10.cda", "Track11.cda"}},
        {"data disc", DataCd(), "*.cda", {}},
        {"mixed mode: data track first", {data, audio, audio}, "*.cda", {"Track02.cda", "Track03.cda"}},
        {"data track in the middle", {audio, data, audio}, "*.cda", {"Track01.cda", "Track03.cda"}},
        {"masks ignore case", AudioCd(2), "TRACK02.CDA", {"Track02.cda"}},
        {"pictures are no tracks", AudioCd(2), "*.jpg;*.bmp", {}},
        {"two patterns, listed twice", AudioCd(1), "*.cda;Track01.*", {"Track01.cda", "Track01.cda"}},
    };
    for (const auto& row : rows) {
        // Every row uses the same device, so a listing that still held the previous disc would
        // show up here.
        fake.Insert("/dev/sr2", row.disc);
        // A listing that succeeds replaces what was in the names, also when it finds nothing, as
        // with the data disc.
        Names names{"left over"};
        int error = 0;
        EXPECT_TRUE(ListDrive("/dev/sr2", row.mask, names, error)) << row.what;
        EXPECT_EQ(names, row.names) << row.what;
    }
}

TEST(CdListing, EmptyOrMissingDrivesFailAndLeaveTheNames)
{
    FakeCdSystem fake({"/dev/sr0", ""});
    // Three failures that callers can tell apart: a drive without a disc, a letter without a
    // drive, and a device that the fake does not have.
    const struct {
        const char* device;
        int error;
    } rows[] = {{"/dev/sr0", ENOMEDIUM}, {"", ENODEV}, {"/dev/sr9", ENOENT}};
    for (const auto& row : rows) {
        Names names{"kept"};
        int error = 0;
        EXPECT_FALSE(ListDrive(row.device, "*.cda", names, error)) << row.device;
        EXPECT_EQ(error, row.error) << row.device << ": " << std::strerror(error);
        EXPECT_EQ(names, Names{"kept"});
    }
    // An empty device is no drive at all: it never reaches the drives.
    EXPECT_EQ(fake.TakeLog(), (Names{"list /dev/sr0", "list /dev/sr9"}));
}

// The machine's layer: every path that is no CD drive fails on open, with the system's reason,
// and lists nothing; the same paths named as drives D to G make every probe fail quietly.
TEST(LinuxCdDevice, PathsThatAreNoCdDriveDoNotOpen)
{
    const TempFolder folder;
    test::WriteFile(folder / "disc.iso", std::string(4096, '\0'));
    // ENOENT comes from the open itself; ENOTTY is the system's answer to a device call on
    // something that does not know it. An empty path would also give ENOENT if it were opened, so
    // ENODEV shows that it is answered before that.
    const struct {
        std::string path;
        int error;
    } rows[] = {
        {folder / "missing", ENOENT},
        {folder / "disc.iso", ENOTTY}, // a file answers no CD-ROM call
        {folder.Path(), ENOTTY},
        {"/dev/null", ENOTTY},
        {"", ENODEV},
    };
    LinuxCdSystem machine;
    for (const auto& row : rows) {
        for (const bool shared : {true, false}) {
            int error = 0;
            EXPECT_EQ(machine.Open(row.path, shared, error), nullptr) << row.path;
            EXPECT_EQ(error, row.error) << row.path << ": " << std::strerror(error);
        }
        // ReadToc is given a path, not an opened device, so it must report the same reasons on its
        // own.
        CdToc toc;
        int error = 0;
        EXPECT_FALSE(machine.ReadToc(row.path, toc, error)) << row.path;
        EXPECT_EQ(error, row.error) << row.path;
    }

    // The ':' in "missing:" parts the first two entries. D, E and F get the missing path, the
    // plain file and /dev/null; nothing is left for G, which becomes the empty device.
    const ScopedEnv drives("GLOWRA_CD_DRIVES", (folder / "missing:" + folder / "disc.iso" + ":/dev/null").c_str());
    for (const char letter : {'d', 'e', 'f', 'g'}) {
        Names names;
        int error = 0;
        EXPECT_FALSE(ListDrive(CdDriveDevice(letter), "*.cda", names, error)) << letter;
        // The reason differs by letter (see the table above), so only its presence is checked.
        EXPECT_NE(error, 0);
    }
}

} // namespace
} // namespace platform
