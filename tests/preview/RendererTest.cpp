// The preview renderer against a host that answers from a script and notes what it is asked: the
// order of frames over whole rounds, the counters it carries over, the wait for a hidden host and
// the end, all without sleeping.
#include <QCoreApplication>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <algorithm>

#include "launch/PreviewRenderer.h"
#include "preview/Preview.h"
#include "vcl/Application.h"
#include "vcl/Exceptions.h"
#include "vcl/Forms.h"

namespace {

using platform::THostState;

// What the host answers: Hidden for the first hiddenTests looks, then Visible long enough for
// visiblePasses passes (the look that ends the wait and one before each pass; never when 0), then
// afterwards for good.
struct Script {
    int hiddenTests = 0;
    int visiblePasses = 0;
    THostState afterwards = THostState::Hidden;
    bool bindWorks = true;
};

// What the renderer did, one entry a call: "state", "bind", "draw R" (the red frame), "draw B",
// "sleep 10", and "message" when a message was handled.
struct Record {
    std::vector<std::string> trace;
    // The handle passed to each State and Bind call, in call order; Draw and Sleep receive none.
    std::vector<std::uint32_t> windows;
    std::vector<char> frames; // the frame of each draw, R or B
};

// Tells the two pictures apart by counting clearly red and clearly blue pixels. A picture of the
// wrong size, with 100 or fewer coloured pixels, or with both colours comes back as '?', which
// matches no expected frame and so fails the comparison.
char ColourOf(const platform::TRgbImage& picture)
{
    int red = 0;
    int blue = 0;
    for (const std::uint32_t pixel : picture.Pixels) {
        const unsigned r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        if (r > 200 && g < 150 && b < 150) ++red;
        if (b > 200 && r < 150 && g < 150) ++blue;
    }
    if (picture.Width != 156 || picture.Height != 124) return '?';
    return red > 100 && blue == 0 ? 'R' : blue > 100 && red == 0 ? 'B' : '?';
}

// Answers State from the script by counting looks, and writes each call into the test's Record.
// Time never passes, since Sleep only leaves an entry.
class ScriptedHost : public platform::TPreviewHost {
public:
    ScriptedHost(const Script& script, Record& record) : script_(script), record_(record) {}

    THostState State(std::uint32_t window) override
    {
        record_.trace.push_back("state");
        record_.windows.push_back(window);
        // Looks count from 0. With hiddenTests 2 and visiblePasses 2, looks 0 and 1 are Hidden,
        // looks 2 to 4 Visible, and look 5 onward gives afterwards.
        const int look = looks_++;
        if (look < script_.hiddenTests) return THostState::Hidden;
        // The test for more than 0 matters: with 0 passes the upper bound alone would still let
        // one Visible through, at look hiddenTests.
        if (script_.visiblePasses > 0 && look <= script_.hiddenTests + script_.visiblePasses)
            return THostState::Visible;
        return script_.afterwards;
    }

    bool Bind(std::uint32_t window, std::span<const platform::TRgbImage> pictures) override
    {
        record_.trace.push_back("bind");
        record_.windows.push_back(window);
        // Copied, because a span owns nothing and Draw looks at the pixels after this call has
        // returned.
        pictures_.assign(pictures.begin(), pictures.end());
        return script_.bindWorks;
    }

    void Draw(size_t picture, int x, int y) override
    {
        // An index outside the bound pictures, or a draw before any bind, is noted as '?' instead
        // of reading past the vector.
        const char colour = picture < pictures_.size() ? ColourOf(pictures_[picture]) : '?';
        record_.frames.push_back(colour);
        record_.trace.push_back(std::string("draw ") + colour + (x == 0 && y == 0 ? "" : " elsewhere"));
    }

    void Sleep(unsigned milliseconds) override { record_.trace.push_back("sleep " + std::to_string(milliseconds)); }

private:
    // Held by value, since a test may build the host from a temporary Script that is gone once the
    // factory returns.
    Script script_;
    // A reference, so the test can read the entries after handing the host over; the Record must
    // outlive the host.
    Record& record_;
    int looks_ = 0;
    std::vector<platform::TRgbImage> pictures_;
};

class RendererTest : public testing::Test {
protected:
    // The counters are globals that survive a run, so without this reset a test would start at the
    // tick where the previous one stopped.
    void SetUp() override
    {
        PreviewTick = 0;
        PreviewFrame = 0;
    }

    void TearDown() override
    {
        // RunPreview leaves the form behind in this global. Clearing the pointer after the delete
        // keeps the next TearDown from deleting it twice.
        delete PreviewForm;
        PreviewForm = nullptr;
    }

    Record Run(const Script& script, const std::string& argument = "66")
    {
        Record record;
        RunPreview(*vcl::Application, argument, [&] { return std::make_unique<ScriptedHost>(script, record); });
        return record;
    }
};

// Lengths of the runs of equal frames, as "R101 B99 ...".
std::string Runs(const std::vector<char>& frames)
{
    std::string runs;
    for (size_t i = 0; i < frames.size();) {
        // Starting at i guarantees at least one step, so the outer loop moves on. R, R, B gives
        // "R2 B1".
        size_t end = i;
        while (end < frames.size() && frames[end] == frames[i]) ++end;
        runs += (runs.empty() ? "" : " ") + std::string(1, frames[i]) + std::to_string(end - i);
        i = end;
    }
    return runs;
}

TEST_F(RendererTest, FirstRoundIs101RedAnd99BlueThenEachRoundIs102RedAnd99Blue)
{
    // Ticks 0 to 100 are red and 101 to 199 blue. Ticks 200 and 201 are red again, after which the
    // counter returns to 1, not 0, so a later round has 2 + 100 = 102 red passes.
    const Record record = Run(Script{.visiblePasses = 101 + 99 + 102 + 99 + 102});
    EXPECT_EQ(Runs(record.frames), "R101 B99 R102 B99 R102");
    // The last pass drew the counter's 100 and counted it.
    EXPECT_EQ(PreviewTick, 101);
    EXPECT_EQ(PreviewFrame, 0);
}

struct Carried {
    int tickBefore;
    char frame;
    int tickAfter;
};

void PrintTo(const Carried& carried, std::ostream* out)
{
    *out << "tick " << carried.tickBefore;
}

class CarriedCounterTest : public RendererTest, public testing::WithParamInterface<Carried> {};

// The counters are the process's: a run starts from whatever they hold.
TEST_P(CarriedCounterTest, OnePassDrawsTheFrameOfTheCounterAndMovesIt)
{
    PreviewTick = GetParam().tickBefore;
    const Record record = Run(Script{.visiblePasses = 1});
    ASSERT_EQ(record.frames.size(), 1u);
    EXPECT_EQ(record.frames[0], GetParam().frame);
    EXPECT_EQ(PreviewFrame, GetParam().frame == 'B' ? 1 : 0);
    EXPECT_EQ(PreviewTick, GetParam().tickAfter);
}

// The values sit on both sides of each change of frame and of the wrap; 5000 shows that a counter
// far beyond the round is also drawn red and restarts at 1.
INSTANTIATE_TEST_SUITE_P(Renderer, CarriedCounterTest,
    testing::Values(Carried{0, 'R', 1}, Carried{100, 'R', 101}, Carried{101, 'B', 102}, Carried{199, 'B', 200},
        Carried{200, 'R', 201}, Carried{201, 'R', 1}, Carried{5000, 'R', 1}));

TEST_F(RendererTest, WaitHandlesMessagesAndSleepsWhileDrawingHandlesNone)
{
    Record record;
    const Script script{.hiddenTests = 2, .visiblePasses = 2, .afterwards = THostState::Gone};
    // One message waits before the start; each draw posts another, which must wait for the end.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { record.trace.push_back("message"); }, Qt::QueuedConnection);
    class PostingHost : public ScriptedHost {
    public:
        PostingHost(const Script& script, Record& record) : ScriptedHost(script, record), trace_(record.trace) {}
        void Draw(size_t picture, int x, int y) override
        {
            ScriptedHost::Draw(picture, x, y);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&trace = trace_] { trace.push_back("message"); }, Qt::QueuedConnection);
        }

    private:
        // A reference of its own, because record_ is private to the base. The posted lambdas
        // capture the vector through it and not the host, as they run after RunPreview has
        // returned.
        std::vector<std::string>& trace_;
    };
    RunPreview(*vcl::Application, "66", [&] { return std::make_unique<PostingHost>(script, record); });
    EXPECT_EQ(record.trace, (std::vector<std::string>{"state", "message", "sleep 10", "state", "sleep 10", "state",
                                "bind", "state", "draw R", "sleep 10", "state", "draw R", "sleep 10", "state"}));
    // The messages posted while drawing are still waiting.
    QCoreApplication::processEvents();
    // One message from before the start and one from each of the two draws.
    EXPECT_EQ(std::count(record.trace.begin(), record.trace.end(), "message"), 3);
}

struct Ending {
    // Also serves as the test's name suffix, so it must be unique and hold only letters, digits
    // and underscores.
    const char* label;
    Script script;
    size_t draws;
    bool bound;
};

void PrintTo(const Ending& ending, std::ostream* out)
{
    *out << ending.label;
}

class EndingTest : public RendererTest, public testing::WithParamInterface<Ending> {};

// A host that turns Hidden after having been shown ends the run, just as Gone does; only the
// Hidden answers before the first Visible are waited through.
TEST_P(EndingTest, ReturnsWithoutDrawingFurther)
{
    const Record record = Run(GetParam().script);
    EXPECT_EQ(record.frames.size(), GetParam().draws);
    EXPECT_EQ(std::count(record.trace.begin(), record.trace.end(), "bind"), GetParam().bound ? 1 : 0);
    // Stops here on an empty trace, where back() would be undefined.
    ASSERT_FALSE(record.trace.empty());
    EXPECT_EQ(record.trace.back(), "state") << "the end is seen at a test, not after a draw";
}

INSTANTIATE_TEST_SUITE_P(Renderer, EndingTest,
    testing::Values(Ending{"hidden_after_three_passes", Script{.visiblePasses = 3}, 3, true},
        Ending{"gone_after_three_passes", Script{.visiblePasses = 3, .afterwards = THostState::Gone}, 3, true},
        Ending{"gone_at_once", Script{.afterwards = THostState::Gone}, 0, false},
        Ending{"gone_while_hidden", Script{.hiddenTests = 5, .afterwards = THostState::Gone}, 0, false}),
    [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.label); });

TEST_F(RendererTest, AHostThatCannotBeBoundIsNotDrawnInto)
{
    // The script would allow three draws, so an empty list shows that the failed bind alone
    // prevented them.
    const Record record = Run(Script{.visiblePasses = 3, .bindWorks = false});
    EXPECT_TRUE(record.frames.empty());
}

struct Handle {
    const char* argument;
    std::uint32_t window;
};

class HandleTest : public RendererTest, public testing::WithParamInterface<Handle> {};

TEST_P(HandleTest, TheArgumentNamesTheWindowAskedAbout)
{
    const Record record = Run(Script{.visiblePasses = 1}, GetParam().argument);
    ASSERT_FALSE(record.windows.empty());
    for (const std::uint32_t window : record.windows) EXPECT_EQ(window, GetParam().window);
}

// Covers decimal, hexadecimal with 0X or $ and leading blanks ($2A is 2 * 16 + 10 = 42), and a
// negative number, which wraps to the unsigned 32-bit value.
INSTANTIATE_TEST_SUITE_P(Renderer, HandleTest,
    testing::Values(Handle{"66", 66}, Handle{"0X1E00007", 0x1E00007}, Handle{"  $2A", 42}, Handle{"-1", 0xFFFFFFFFu}));

TEST_F(RendererTest, AnArgumentThatIsNoNumberRaisesBeforeAnythingIsAskedButAfterTheFormIsMade)
{
    Record record;
    try {
        RunPreview(
            *vcl::Application, "", [&] { return std::make_unique<ScriptedHost>(Script{.visiblePasses = 5}, record); });
        FAIL() << "no conversion error";
    } catch (const vcl::EConvertError& error) {
        EXPECT_STREQ(error.what(), "'' is not a valid integer value");
    }
    // The script offers five visible passes, so a host that had been used would have left entries.
    EXPECT_TRUE(record.trace.empty());
    ASSERT_NE(PreviewForm, nullptr);
    EXPECT_EQ(vcl::Application->MainForm(), PreviewForm);
    EXPECT_FALSE(PreviewForm->Visible());
}

} // namespace
