// The audio CD: the probe of drives D to G, when it opens and plays, the player's six buttons and
// the stop at shutdown, all through fake drives; and a machine whose drives are no CD drives.
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>

#include <QTest>
#include <QToolButton>

#include "platform/CdAudioFake.h"
#include "tests/main/MainFormFixture.h"

using platform::AudioCd;
using platform::FakeCdDisc;
using testing_support::TakeShownErrors;
using vcl::TMPBtnType;
using vcl::TMPModes;
using Log = std::vector<std::string>;

namespace {

// The device paths stand for the drive letters in order, so selecting drive 'e' in the file list
// lands on /dev/sr1. The expected logs below rely on this order, because the probe goes from D to
// G.
const std::string D = "/dev/sr0", E = "/dev/sr1", F = "/dev/sr2", G = "/dev/sr3";

constexpr int kSecond = platform::kCdFramesPerSecond;
constexpr int kTrack = 3 * platform::kCdFramesPerMinute; // the fake's tracks are three minutes long
// A three-track audio CD: where each track starts, and where the disc ends.
constexpr int kTrack1 = platform::kFakeCdFirstTrack, kTrack2 = kTrack1 + kTrack, kTrack3 = kTrack2 + kTrack,
              kEnd = kTrack3 + kTrack;

// The order here fixes the meaning of the vectors that EnabledButtons returns: index 0 is Play,
// index 5 is Eject. Changing it means changing kAllButPlay as well.
constexpr TMPBtnType kButtons[] = {TMPBtnType::btPlay, TMPBtnType::btPause, TMPBtnType::btStop, TMPBtnType::btNext,
    TMPBtnType::btPrev, TMPBtnType::btEject};

// Builds the log entry the fake writes for a play command, with absolute disc frames for start and
// end. The default end fits the three-track disc; a two-track disc ends where track 3 would start,
// so its caller passes kTrack3.
std::string Play(const std::string& device, int from, int to = kEnd)
{
    return "play " + device + " " + std::to_string(from) + "-" + std::to_string(to);
}

// The player's position as it packs it: track, then minute, second and frame within the track.
uint32_t Tmsf(int track, int minute, int second, int frame)
{
    // The track sits in the lowest byte, so Tmsf(3, 3, 0, 0) is 3 + 3 * 256 = 771. A frame number
    // stays below 75 on a CD, so shifting it by 24 bits still fits a signed int.
    return static_cast<uint32_t>(track | minute << 8 | second << 16 | frame << 24);
}

// Fixture that drives the main window's media player against the fake drives. A test puts discs
// in, creates and perhaps shows the window, empties the log, acts, and then compares what was sent
// to the drives with what the player reports.
class AudioCdTest : public MainFormTest {
protected:
    // Creates the window with this stored AutoPlay value (none: nothing stored).
    void Create(const char* autoPlay = nullptr)
    {
        // One picture is enough for the show, but it must be there: the first slide of an empty
        // folder reports an error, which the check in TearDown would count against the CD.
        std::vector<std::string> settings{PathSetting(Pictures({{"a.bmp", 100, 80}})), R"("Delay"="60000")"};
        // Storing nothing is a case of its own, distinct from storing "0": the box is then checked
        // by default.
        if (autoPlay) settings.push_back(std::string(R"("AutoPlay"=")") + autoPlay + "\"");
        MainFormTest::Create(settings);
    }
    // The first showing, in configuration mode so that the bar with the player is on screen.
    static void Show()
    {
        MainForm->ConfigMode = true;
        MainForm->SetVisible(true);
        // A failed assertion here leaves this helper but not the test that called it, which then
        // goes on with the window unexposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm->Widget()));
    }
    static vcl::TMediaPlayer* Player() { return MainForm->Player; }
    // Clicks the real button with the mouse rather than calling the player. A disabled button
    // ignores the click, so a press also depends on the enabled state being right.
    static void Press(TMPBtnType type)
    {
        QToolButton* button = Player()->Button(type);
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static bool Enabled(TMPBtnType type) { return Player()->Button(type)->isEnabled(); }
    static std::vector<bool> EnabledButtons()
    {
        std::vector<bool> enabled;
        for (const TMPBtnType type : kButtons) enabled.push_back(Enabled(type));
        return enabled;
    }
    // The tests that loop over a table keep one fake for all rows, so discs left from the row
    // before have to be taken out first.
    void EmptyDrives()
    {
        for (const std::string& drive : {D, E, F, G}) cd.Remove(drive);
    }
    void TearDown() override
    {
        // The errors are taken before the base class tears down, so the check covers what the test
        // itself caused.
        EXPECT_TRUE(TakeShownErrors().empty()) << "the CD never shows a message";
        MainFormTest::TearDown();
    }

    platform::FakeCdSystem cd;
};

// GLOWRA_CD_DRIVES for one test.
class ScopedDrives {
public:
    explicit ScopedDrives(const std::string& drives)
    {
        // The old value is copied into a string because the pointer from getenv may no longer be
        // valid after setenv.
        if (const char* before = std::getenv("GLOWRA_CD_DRIVES")) before_ = before;
        setenv("GLOWRA_CD_DRIVES", drives.c_str(), 1);
    }
    ~ScopedDrives()
    {
        // A variable that was unset is removed again rather than set to an empty string; the
        // optional keeps the two cases apart.
        if (before_) setenv("GLOWRA_CD_DRIVES", before_->c_str(), 1);
        else unsetenv("GLOWRA_CD_DRIVES");
    }
    // A copy would restore the environment a second time, possibly while the original is still
    // meant to be in force.
    ScopedDrives(const ScopedDrives&) = delete;
    ScopedDrives& operator=(const ScopedDrives&) = delete;

private:
    std::optional<std::string> before_;
};

// Both vectors must have as many entries as kButtons, since comparing vectors of different lengths
// fails.
const std::vector<bool> kAllEnabled(6, true), kNoneEnabled(6, false);
const std::vector<bool> kAllButPlay{false, true, true, true, true, true};

// The log proves both the choice of drive and where the probe stops: one "list" entry for each
// drive read up to the chosen one, then a shared open and a play.
TEST_F(AudioCdTest, TheProbeOpensTheFirstDriveFromDToGWithAnAudioCd)
{
    // The data track lasts 20 seconds, which moves the first audio track of the mixed-mode disc to
    // kTrack1 + 20 * kSecond.
    const platform::FakeCdTrack data{false, 20 * kSecond}, audio{};
    const struct {
        const char* what;
        std::vector<std::pair<std::string, FakeCdDisc>> discs;
        std::string chosen; // empty: none
        Log probed;
        int from; // where play starts
    } rows[] = {
        {"audio CD in E, nothing in D", {{E, AudioCd(3)}}, E, {D, E}, kTrack1},
        {"audio CDs in D and F", {{D, AudioCd(3)}, {F, AudioCd(3)}}, D, {D}, kTrack1},
        {"data disc in D is passed over", {{D, platform::DataCd()}, {E, AudioCd(3)}}, E, {D, E}, kTrack1},
        {"audio CD in G alone", {{G, AudioCd(3)}}, G, {D, E, F, G}, kTrack1},
        {"mixed-mode disc plays from its first audio track", {{D, {data, audio, audio, audio}}}, D, {D},
            kTrack1 + 20 * kSecond},
        {"no audio CD anywhere", {{D, platform::DataCd()}}, "", {D, E, F, G}, 0},
    };
    for (const auto& row : rows) {
        EmptyDrives();
        for (const auto& [drive, disc] : row.discs) cd.Insert(drive, disc);
        // Emptied after the discs are in place, so that what follows in the log comes from
        // creating the window.
        cd.TakeLog();
        Create(); // AutoPlay is checked by default, so creation probes, opens and plays

        Log expected;
        for (const std::string& drive : row.probed) expected.push_back("list " + drive);
        if (!row.chosen.empty()) {
            expected.push_back("open " + row.chosen + " shared");
            // The end of the disc moves by as much as the start. For the mixed-mode disc, from -
            // kTrack1 is 20 seconds, so play runs to kEnd + 20 seconds; for the other discs the
            // difference is 0.
            expected.push_back(Play(row.chosen, row.from, row.from - kTrack1 + kEnd));
        }
        EXPECT_EQ(cd.TakeLog(), expected) << row.what;
        EXPECT_EQ(Player()->DeviceOpen(), !row.chosen.empty()) << row.what;
        if (row.chosen.empty()) {
            EXPECT_EQ(EnabledButtons(), kNoneEnabled) << row.what;
        } else {
            EXPECT_EQ(Player()->FileName(), row.chosen) << row.what;
            EXPECT_EQ(Player()->Mode(), TMPModes::mpPlaying) << row.what;
            EXPECT_EQ(EnabledButtons(), kAllButPlay) << row.what;
        }
        EXPECT_TRUE(TakeShownErrors().empty()) << row.what;
        // The next row creates its own window, so this one goes now, and the pointer is cleared so
        // that nothing uses it afterwards.
        delete MainForm;
        MainForm = nullptr;
    }
}

// With "0" stored, creation leaves the drives alone and the first showing does the probing.
// Otherwise creation has already opened E, and the showing reads D again but not E, whose tracks
// the file list still shows, then closes and reopens the player and plays on from the frame the
// disc has reached.
TEST_F(AudioCdTest, StoredAutoPlayDecidesWhetherCreationPlaysAndTheFirstShowingOpensAnew)
{
    const struct {
        const char* stored;
        Log atCreation;
        Log atShowing; // the disc has played 10 seconds meanwhile
        TMPModes mode;
    } rows[] = {
        {"0", {}, {"list " + D, "list " + E, "open " + E + " shared"}, TMPModes::mpStopped},
        {"1", {"list " + D, "list " + E, "open " + E + " shared", Play(E, kTrack1)},
            {"list " + D, "close " + E, "open " + E + " shared", Play(E, kTrack1 + 10 * kSecond)}, TMPModes::mpPlaying},
        {nullptr, {"list " + D, "list " + E, "open " + E + " shared", Play(E, kTrack1)},
            {"list " + D, "close " + E, "open " + E + " shared", Play(E, kTrack1 + 10 * kSecond)}, TMPModes::mpPlaying},
    };
    for (const auto& row : rows) {
        const char* what = row.stored ? row.stored : "nothing stored";
        EmptyDrives();
        cd.Insert(E, AudioCd(3));
        cd.TakeLog();
        Create(row.stored);
        EXPECT_EQ(cd.TakeLog(), row.atCreation) << what;
        // With "0" stored nothing plays yet, so there is no disc to move on.
        if (cd.Status(E) == platform::CdPlayStatus::Playing) cd.PlayTo(E, kTrack1 + 10 * kSecond);
        Show();
        EXPECT_EQ(cd.TakeLog(), row.atShowing) << what;
        EXPECT_EQ(Player()->Mode(), row.mode) << what;
        // Opening anew must close the earlier handle first; a count of 2 would mean that one was
        // left open.
        EXPECT_EQ(cd.OpenCount(E), 1) << what;
        if (row.mode == TMPModes::mpStopped) {
            // Opened without play: the user can press Play.
            EXPECT_EQ(EnabledButtons(), kAllEnabled) << what;
            // Nothing has played on this disc so far, so Play starts at the first track.
            Press(TMPBtnType::btPlay);
            EXPECT_EQ(cd.TakeLog(), Log{Play(E, kTrack1)}) << what;
            EXPECT_EQ(Player()->Mode(), TMPModes::mpPlaying) << what;
        }
        delete MainForm;
        MainForm = nullptr;
    }
}

TEST_F(AudioCdTest, AutoPlayClicksReopenThePlayerAndPlayOnlyWhenChecked)
{
    cd.Insert(E, AudioCd(3));
    Create();
    Show();
    cd.PlayTo(E, kTrack2);
    cd.TakeLog();

    // The box starts checked because nothing was stored, so this first click clears it and the
    // second one sets it again.
    QTest::mouseClick(MainForm->AutoPlay->Widget(), Qt::LeftButton);
    ASSERT_FALSE(MainForm->AutoPlay->Checked());
    EXPECT_EQ(cd.TakeLog(), (Log{"list " + D, "close " + E, "open " + E + " shared"}));
    // Closing did not silence the disc, and the player opened anew takes it up where it is.
    EXPECT_EQ(Player()->Mode(), TMPModes::mpPlaying);
    // kTrack2 is the first frame of track 2, hence minute, second and frame are all 0.
    EXPECT_EQ(Player()->Position(), Tmsf(2, 0, 0, 0));

    QTest::mouseClick(MainForm->AutoPlay->Widget(), Qt::LeftButton);
    ASSERT_TRUE(MainForm->AutoPlay->Checked());
    // The fake disc has not moved since PlayTo, so playing starts at kTrack2 rather than at the
    // start of the disc.
    EXPECT_EQ(cd.TakeLog(), (Log{"list " + D, "close " + E, "open " + E + " shared", Play(E, kTrack2)}));
}

TEST_F(AudioCdTest, ALaterProbeTakesTheDriveFoundBeforeWithoutReadingItAgain)
{
    cd.Insert(D, AudioCd(3));
    Create("0");
    Show();
    ASSERT_EQ(Player()->FileName(), D);
    // The disc moves from D to E: the list still shows D's tracks, so D wins and its open fails.
    cd.Remove(D);
    cd.Insert(E, AudioCd(3));
    cd.TakeLog();
    MainForm->AutoPlay->SetChecked(true);
    // No "list" entry appears, and E is never tried although it now holds the audio CD. The first
    // close ends the earlier session; the second follows the open that failed and leaves the
    // player closed.
    EXPECT_EQ(cd.TakeLog(), (Log{"close " + D, "open " + D + " shared", "close " + D}));
    EXPECT_FALSE(Player()->DeviceOpen());
    EXPECT_EQ(EnabledButtons(), kNoneEnabled);
}

// The stop has to come before the close, because closing the device alone leaves the disc playing.
// A paused disc gets the same pair, while a player that was never opened sends nothing.
TEST_F(AudioCdTest, ClosingTheWindowStopsThenClosesThePlayer)
{
    const struct {
        const char* what;
        bool disc;
        TMPBtnType before; // pressed before closing (btStep: nothing)
        Log atClose;
    } rows[] = {
        {"playing", true, TMPBtnType::btStep, {"stop " + E, "close " + E}},
        {"paused", true, TMPBtnType::btPause, {"stop " + E, "close " + E}},
        {"never opened", false, TMPBtnType::btStep, {}},
    };
    for (const auto& row : rows) {
        EmptyDrives();
        if (row.disc) cd.Insert(E, AudioCd(3));
        Create();
        Show();
        if (row.before != TMPBtnType::btStep) Press(row.before);
        cd.TakeLog();
        MainForm->Close();
        EXPECT_EQ(cd.TakeLog(), row.atClose) << row.what;
        EXPECT_EQ(MainForm->Width(), 0) << row.what;
        EXPECT_FALSE(Player()->DeviceOpen()) << row.what;
        // This holds for the row without a disc too, where the drive had no play status to begin
        // with.
        EXPECT_EQ(cd.Status(E), platform::CdPlayStatus::None) << row.what;
        EXPECT_TRUE(TakeShownErrors().empty()) << row.what;
        delete MainForm;
        MainForm = nullptr;
    }
}

TEST_F(AudioCdTest, TheCompletionNoticeReenablesTheButtonsAndTheEndStaysTheEnd)
{
    cd.Insert(E, AudioCd(3));
    Create();
    Show();
    ASSERT_EQ(Player()->Mode(), TMPModes::mpPlaying);
    EXPECT_EQ(EnabledButtons(), kAllButPlay);

    cd.PlayToEnd(E);
    // The notice of completion arrives through the event loop, so the test pumps events until Play
    // is enabled again instead of checking at once.
    ASSERT_TRUE(testing_support::PumpUntil([] { return Enabled(TMPBtnType::btPlay); }));
    EXPECT_EQ(EnabledButtons(), kAllEnabled);
    EXPECT_EQ(Player()->Mode(), TMPModes::mpStopped);
    // Track 3 is three minutes long, so 3:00 within it is the end of the disc; the position
    // neither wraps to the start nor moves to a fourth track.
    EXPECT_EQ(Player()->Position(), Tmsf(3, 3, 0, 0));

    // Auto Rewind is off: play at the end of the disc has nothing left to play.
    cd.TakeLog();
    Press(TMPBtnType::btPlay);
    EXPECT_EQ(cd.TakeLog(), Log{});
    EXPECT_EQ(Player()->Mode(), TMPModes::mpStopped);
    // The end lies more than a second into track 3, so Prev goes to the start of that track. The
    // player is stopped, so the move itself sends nothing and the log holds just the play that
    // follows.
    Press(TMPBtnType::btPrev);
    Press(TMPBtnType::btPlay);
    EXPECT_EQ(cd.TakeLog(), Log{Play(E, kTrack3)});
}

// Prev returns to the start of the current track from one second in, and goes to the track before
// when less has played: kTrack2 + kSecond - 1 leads to track 1, kTrack2 + kSecond to track 2. In
// track 1 it stays there, and Next in the last track restarts that track.
TEST_F(AudioCdTest, NextAndPrevMoveByTracksAndPlayOnOnlyWhilePlaying)
{
    cd.Insert(E, AudioCd(3));
    Create("0");
    Show();
    const struct {
        TMPModes mode;
        int at;
        TMPBtnType button;
        Log sent;
        uint32_t position;
    } rows[] = {
        {TMPModes::mpPlaying, kTrack2 + 30 * kSecond, TMPBtnType::btNext, {Play(E, kTrack3)}, Tmsf(3, 0, 0, 0)},
        {TMPModes::mpPlaying, kTrack3 + 30 * kSecond, TMPBtnType::btNext, {Play(E, kTrack3)}, Tmsf(3, 0, 0, 0)},
        {TMPModes::mpPlaying, kTrack2 + 30 * kSecond, TMPBtnType::btPrev, {Play(E, kTrack2)}, Tmsf(2, 0, 0, 0)},
        {TMPModes::mpPlaying, kTrack2 + kSecond - 1, TMPBtnType::btPrev, {Play(E, kTrack1)}, Tmsf(1, 0, 0, 0)},
        {TMPModes::mpPlaying, kTrack2 + kSecond, TMPBtnType::btPrev, {Play(E, kTrack2)}, Tmsf(2, 0, 0, 0)},
        {TMPModes::mpPlaying, kTrack1 + 10, TMPBtnType::btPrev, {Play(E, kTrack1)}, Tmsf(1, 0, 0, 0)},
        {TMPModes::mpStopped, kTrack2 + 30 * kSecond, TMPBtnType::btNext, {}, Tmsf(3, 0, 0, 0)},
        {TMPModes::mpStopped, kTrack2 + 30 * kSecond, TMPBtnType::btPrev, {}, Tmsf(2, 0, 0, 0)},
        {TMPModes::mpStopped, kTrack3 + 10, TMPBtnType::btPrev, {}, Tmsf(2, 0, 0, 0)},
        {TMPModes::mpPaused, kTrack1 + 30 * kSecond, TMPBtnType::btNext, {"stop " + E}, Tmsf(2, 0, 0, 0)},
    };
    for (const auto& row : rows) {
        const std::string what = std::to_string(row.at) + (row.button == TMPBtnType::btNext ? " next" : " prev");
        // Bring the disc to the row's place and state: play, let it run there, then stop or pause.
        if (Player()->Mode() != TMPModes::mpPlaying) Press(TMPBtnType::btPlay);
        ASSERT_EQ(Player()->Mode(), TMPModes::mpPlaying) << what;
        // The place is an absolute frame and may lie behind the current one, as in the third row,
        // which goes from track 3 back into track 2. Rows therefore don't depend on where the row
        // before ended.
        cd.PlayTo(E, row.at);
        if (row.mode == TMPModes::mpStopped) Press(TMPBtnType::btStop);
        if (row.mode == TMPModes::mpPaused) Press(TMPBtnType::btPause);
        ASSERT_EQ(Player()->Mode(), row.mode) << what;
        // Drops the commands used to reach the starting state, so that the log shows the effect of
        // the one button.
        cd.TakeLog();

        Press(row.button);
        EXPECT_EQ(cd.TakeLog(), row.sent) << what;
        EXPECT_EQ(Player()->Position(), row.position) << what;
        // Moving from pause ends the pause: the player sends a stop and is then stopped at the new
        // track, not paused there.
        EXPECT_EQ(Player()->Mode(), row.mode == TMPModes::mpPlaying ? TMPModes::mpPlaying : TMPModes::mpStopped)
            << what;
    }
}

// The steps build on one another, each press starting from the mode the last one left. When the
// drive refuses to resume, the player falls back on a play command from the frame where it paused,
// here five seconds into track 2.
TEST_F(AudioCdTest, PausePausesAndResumesAndPlaysWhenTheDriveWillNotResume)
{
    cd.Insert(E, AudioCd(3));
    Create();
    Show();
    cd.PlayTo(E, kTrack2 + 5 * kSecond);
    cd.TakeLog();
    const struct {
        bool canResume;
        Log sent;
        TMPModes mode;
    } steps[] = {
        {true, {"pause " + E}, TMPModes::mpPaused},
        {true, {"resume " + E}, TMPModes::mpPlaying},
        {false, {"pause " + E}, TMPModes::mpPaused},
        {false, {"resume " + E, Play(E, kTrack2 + 5 * kSecond)}, TMPModes::mpPlaying},
    };
    for (const auto& step : steps) {
        cd.SetCanResume(E, step.canResume);
        Press(TMPBtnType::btPause);
        EXPECT_EQ(cd.TakeLog(), step.sent);
        EXPECT_EQ(Player()->Mode(), step.mode);
        EXPECT_EQ(Enabled(TMPBtnType::btPlay), step.mode != TMPModes::mpPlaying);
    }
    // Stopped, Pause has nothing to pause or resume.
    Press(TMPBtnType::btStop);
    // The Stop press logs a command of its own, which would otherwise hide that Pause sends none.
    cd.TakeLog();
    Press(TMPBtnType::btPause);
    EXPECT_EQ(cd.TakeLog(), Log{});
    EXPECT_EQ(Player()->Mode(), TMPModes::mpStopped);
}

TEST_F(AudioCdTest, StopKeepsThePlaceAndEjectOpensTheDoorWhenTheDriveCan)
{
    cd.Insert(E, AudioCd(3));
    Create();
    Show();
    cd.PlayTo(E, kTrack2 + 7);
    cd.TakeLog();
    Press(TMPBtnType::btStop);
    Press(TMPBtnType::btPlay);
    // The place is kept to the frame: stopped seven frames into track 2, the disc plays on from
    // exactly there.
    EXPECT_EQ(cd.TakeLog(), (Log{"stop " + E, Play(E, kTrack2 + 7)}));

    Press(TMPBtnType::btEject);
    EXPECT_EQ(cd.TakeLog(), Log{"eject " + E});
    EXPECT_FALSE(cd.HasDisc(E));
    EXPECT_EQ(Player()->Mode(), TMPModes::mpOpen);
    // After the eject the player still has its device, so the buttons stay usable and a new disc
    // can be played without another probe.
    EXPECT_EQ(EnabledButtons(), kAllEnabled);
    // Play with the door open finds no disc; a new disc plays from its start.
    Press(TMPBtnType::btPlay);
    EXPECT_EQ(Player()->Error(), ENOMEDIUM);
    cd.Insert(E, AudioCd(2));
    Press(TMPBtnType::btPlay);
    // Two tracks of three minutes end at kTrack1 + 2 * kTrack, which is kTrack3. The attempt
    // without a disc left nothing in the log, and the play that works clears its error.
    EXPECT_EQ(cd.TakeLog(), Log{Play(E, kTrack1, kTrack3)});
    EXPECT_EQ(Player()->Error(), 0);

    // A drive that cannot open its door leaves Eject disabled.
    cd.SetCanEject(E, false);
    // Changing the box reopens the player, and the Eject button then follows what the drive can do
    // now.
    MainForm->AutoPlay->SetChecked(false);
    ASSERT_TRUE(Player()->DeviceOpen());
    EXPECT_FALSE(Enabled(TMPBtnType::btEject));
}

TEST_F(AudioCdTest, SelectingADriveReadsItOnlyWhenTheListShowsAnotherDirectory)
{
    cd.Insert(E, AudioCd(2));
    Create("0"); // nothing probes: the list shows the starting folder
    vcl::TFileListBox* list = MainForm->FileList;
    // Kept for the last part of the test, which has to leave the drive for an ordinary folder and
    // come back.
    const std::string start = list->Directory();
    const Log tracks{"Track01.cda", "Track02.cda"};
    cd.TakeLog();

    list->SetDrive('e');
    EXPECT_EQ(list->Directory(), E);
    EXPECT_EQ(list->Items().Items(), tracks);
    EXPECT_EQ(cd.TakeLog(), Log{"list " + E});

    // Shown already, in either case: not read again, even after its disc went.
    cd.Remove(E);
    // The track names stay although the drive is empty now, since the listing is not refreshed
    // while the list is already on that drive.
    list->SetDrive('E');
    EXPECT_EQ(list->Items().Items(), tracks);
    EXPECT_EQ(cd.TakeLog(), Log{});

    // Drives that cannot be read raise and leave directory and listing as they were.
    const struct {
        char letter;
        Log read;
    } refusals[] = {{'d', {"list " + D}}, {'c', {}}, {'h', {}}};
    // Drive D is read and fails for want of a disc, whereas C and H lie outside D to G and are
    // refused without touching a device.
    for (const auto& refusal : refusals) {
        EXPECT_THROW(list->SetDrive(refusal.letter), vcl::EInOutError) << refusal.letter;
        EXPECT_EQ(list->Directory(), E);
        EXPECT_EQ(list->Items().Items(), tracks);
        EXPECT_EQ(cd.TakeLog(), refusal.read) << refusal.letter;
    }

    // Back in a folder, the drive is read anew.
    list->SetDirectory(start);
    // The new disc has one track where the first had two, so a listing left over from before would
    // show up here.
    cd.Insert(E, AudioCd(1));
    list->SetDrive('e');
    EXPECT_EQ(list->Items().Items(), Log{"Track01.cda"});
    EXPECT_EQ(cd.TakeLog(), Log{"list " + E});
}

// Creating, showing and changing the box each give the player occasion to probe; none may open a
// device, move the file list off its folder or report an error.
TEST_F(AudioCdTest, DrivesThatAreNoCdDrivesLeaveTheShowSilentWithTheButtonsDisabled)
{
    // The machine's own device layer, with drives D to G named by paths that open no CD drive.
    platform::SetCdAudioForTesting(nullptr);
    const std::string iso = (sandbox.Root() / "disc.iso").string();
    std::ofstream(iso) << std::string(2048, '\0');
    // Four paths separated by colons, for D to G in that order: one that does not exist, a regular
    // file, a device that is not a CD drive, and a directory.
    const std::string drives =
        (sandbox.Root() / "missing").string() + ":" + iso + ":/dev/null:" + sandbox.Root().string();
    // Has to be in force before the window is created, since creation already probes the drives.
    const ScopedDrives named(drives);

    Create();
    const std::string start = MainForm->FileList->Directory();
    Show();
    MainForm->AutoPlay->SetChecked(false);
    EXPECT_FALSE(Player()->DeviceOpen());
    EXPECT_EQ(EnabledButtons(), kNoneEnabled);
    EXPECT_EQ(MainForm->FileList->Directory(), start);
    MainForm->Close();
    EXPECT_EQ(MainForm->Width(), 0);
    EXPECT_TRUE(cd.TakeLog().empty()) << "the fake was out of the way";
}

} // namespace
