// The component layer's promises to the forms built on it, on a real form from a description.
#include <fstream>

#include <QFontMetrics>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/support/GuiTest.h"
#include "vcl/Application.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/picture/Graphic.h"

using namespace testing_support;
using namespace vcl;

namespace {

constexpr const char* kDescription = R"(object ProbeForm: TProbeForm
  ClientWidth = 300
  ClientHeight = 200
  Color = clBlack
  Hint = 'window hint'
  ShowHint = True
  OnClick = Clicked
  OnDblClick = DoubleClicked
  OnMouseUp = Released
  OnMouseMove = Moved
  object Picture: TImage
    Left = 10
    Top = 10
    Width = 40
    Height = 40
    OnClick = Clicked
  end
  object Quiet: TImage
    Left = 60
    Top = 10
    Width = 40
    Height = 40
  end
  object Bar: TPanel
    Left = 0
    Top = 100
    Width = 300
    Height = 40
    Align = alTop
    OnMouseMove = Moved
    object Box: TCheckBox
      Left = 10
      Top = 10
      Width = 80
      Height = 17
      Caption = 'Box'
      Hint = 'box hint'
      OnClick = Clicked
    end
    object Edit: TEdit
      Left = 100
      Top = 10
      Width = 40
      Height = 18
      Text = '1'
      OnChange = Changed
    end
    object Arrows: TUpDown
      Left = 140
      Top = 10
      Width = 15
      Height = 18
      Associate = Edit
      Min = 1
      Max = 3
      Position = 1
      OnClick = Stepped
    end
  end
  object Ticker: TTimer
    Enabled = False
    Interval = 40
    OnTimer = Ticked
  end
end
)";

class TProbeForm : public TForm {
public:
    TProbeForm(TComponent* owner, const std::string& description) : TForm(owner)
    {
        VCL_HANDLER(Clicked);
        VCL_HANDLER(DoubleClicked);
        VCL_HANDLER(Released);
        VCL_HANDLER(Moved);
        VCL_HANDLER(Changed);
        VCL_HANDLER(Stepped);
        VCL_HANDLER(Ticked);
        LoadDescription(description);
    }

    VCL_FIELD(TImage, Picture);
    VCL_FIELD(TImage, Quiet);
    VCL_FIELD(TPanel, Bar);
    VCL_FIELD(TCheckBox, Box);
    VCL_FIELD(TEdit, Edit);
    VCL_FIELD(TUpDown, Arrows);
    VCL_FIELD(TTimer, Ticker);

    std::vector<std::string> log;
    int ticks = 0;
    std::function<void()> onTick;

    std::string NameOf(TObject* sender) const
    {
        auto* component = dynamic_cast<TComponent*>(sender);
        return component ? component->Name() : "?";
    }
    void Clicked(TObject* sender) { log.push_back("click " + NameOf(sender)); }
    void DoubleClicked(TObject* sender) { log.push_back("double " + NameOf(sender)); }
    void Released(TObject* sender, TMouseButton button, TShiftState, int, int)
    {
        const char* names[] = {"left", "right", "middle"};
        log.push_back(std::string("up ") + names[static_cast<int>(button)] + " " + NameOf(sender));
    }
    void Moved(TObject* sender, TShiftState, int, int) { log.push_back("move " + NameOf(sender)); }
    void Changed(TObject*) { log.push_back("change " + Edit->Text()); }
    void Stepped(TObject*, TUDBtnType button) { log.push_back(button == TUDBtnType::btNext ? "step up" : "step down"); }
    void Ticked(TObject*)
    {
        ++ticks;
        if (onTick) onTick();
    }
};

class Components : public testing::Test {
protected:
    void SetUp() override
    {
        const auto path = sandbox.Root() / "Probe.dfm";
        std::ofstream(path) << kDescription;
        form = new TProbeForm(Application, path.string());
        form->SetVisible(true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
        TakeShownErrors();
    }
    void TearDown() override
    {
        delete form;
        TakeShownErrors();
    }

    InProcessHome sandbox;
    TProbeForm* form = nullptr;
};

TEST_F(Components, ClicksReachTheControlUnderThePointerAndStopThere)
{
    QTest::mouseClick(form->Picture->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(form->Quiet->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(form->Widget(), Qt::LeftButton, {}, QPoint(200, 180));
    // The picture's click, nothing from the quiet picture (no handler: the window hears nothing),
    // the window's own click; every left release also reaches the window's OnMouseUp only when
    // it happens on the window.
    EXPECT_EQ(form->log, (std::vector<std::string>{"click Picture", "click ProbeForm", "up left ProbeForm"}));
}

// Two quick presses are a double click only when both reached the same control; otherwise the
// second is a plain press of the control it reached, whose release clicks it.
TEST_F(Components, ADoubleClickIsOneClickThenTheDoubleClickOfOneControl)
{
    // The picture shows below the top-aligned bar only, from 40 down.
    const QPoint picture(48, 45), besideIt(52, 45), surface(200, 180);
    const struct {
        const char* label;
        QPoint first, second;
        std::vector<std::string> heard;
    } rows[] = {
        {"on the surface", surface, surface,
            {"click ProbeForm", "up left ProbeForm", "double ProbeForm", "up left ProbeForm"}},
        {"picture, then the surface", picture, besideIt, {"click Picture", "click ProbeForm", "up left ProbeForm"}},
        {"surface, then the picture", besideIt, picture, {"click ProbeForm", "up left ProbeForm", "click Picture"}},
        {"on the picture, which has no double click", picture, picture, {"click Picture"}},
    };
    for (const auto& row : rows) {
        form->log.clear();
        DoubleClick(form->Widget()->windowHandle(), row.first, row.second);
        std::erase_if(form->log, [](const std::string& entry) { return entry.starts_with("move "); });
        EXPECT_EQ(form->log, row.heard) << row.label;
    }
}

TEST_F(Components, RightAndMiddleReleasesReachMouseUpOnly)
{
    QTest::mouseClick(form->Widget(), Qt::RightButton, {}, QPoint(200, 180));
    QTest::mouseClick(form->Widget(), Qt::MiddleButton, {}, QPoint(200, 180));
    EXPECT_EQ(form->log, (std::vector<std::string>{"up right ProbeForm", "up middle ProbeForm"}));
}

TEST_F(Components, MovesCountOnlyWhereAHandlerIsWired)
{
    QTest::mouseMove(form->Widget(), QPoint(200, 180));
    QTest::mouseMove(form->Quiet->Widget(), QPoint(5, 5));
    QTest::mouseMove(form->Bar->Widget(), QPoint(250, 20));
    QTest::mouseMove(form->Box->Widget(), QPoint(5, 5));
    EXPECT_EQ(form->log, (std::vector<std::string>{"move ProbeForm", "move Bar"}));
}

TEST_F(Components, CheckBoxRunsItsClickOnEveryNewStateOnly)
{
    form->Box->SetChecked(true);
    form->Box->SetChecked(true);
    form->Box->SetChecked(false);
    QTest::mouseClick(form->Box->Widget(), Qt::LeftButton, {}, QPoint(6, 8));
    EXPECT_TRUE(form->Box->Checked());
    EXPECT_EQ(form->log, (std::vector<std::string>{"click Box", "click Box", "click Box"}));
}

TEST_F(Components, EditRaisesChangeForADifferentTextOnly)
{
    form->Edit->SetText("1");
    form->Edit->SetText("2");
    form->Edit->SetText("2");
    EXPECT_EQ(form->log, (std::vector<std::string>{"change 2"}));
}

TEST_F(Components, UpDownStepsWithinItsLimitsAndWritesTheEdit)
{
    form->Arrows->Step(TUDBtnType::btPrev); // at Min: nothing
    form->Arrows->Step(TUDBtnType::btNext);
    form->Arrows->Step(TUDBtnType::btNext);
    form->Arrows->Step(TUDBtnType::btNext); // at Max: nothing
    EXPECT_EQ(form->Arrows->Position(), 3);
    EXPECT_EQ(form->log, (std::vector<std::string>{"change 2", "step up", "change 3", "step up"}));
    // It sits at the edit's right edge, as tall as the edit.
    EXPECT_EQ(form->Arrows->Left(), form->Edit->Left() + form->Edit->Width());
    EXPECT_EQ(form->Arrows->Height(), form->Edit->Height());
}

// Setting the position writes the edit only when the position moves; a position past a limit
// moves it to the limit and shows the value as it is.
TEST_F(Components, UpDownWritesTheEditOnlyWhenItsPositionChanges)
{
    const struct {
        int set;
        int position;
        std::vector<std::string> heard;
    } rows[] = {
        {1, 1, {}}, // the position it has (the edit keeps "1")
        {2, 2, {"change 2"}},
        {2, 2, {}},
        {9, 3, {"change 9"}}, // beyond Max: at the limit, the edit shows the value
        {7, 3, {}}, // still at the limit: nothing written
        {1, 1, {"change 1"}},
    };
    for (const auto& row : rows) {
        form->log.clear();
        form->Arrows->SetPosition(row.set);
        EXPECT_EQ(form->Arrows->Position(), row.position) << row.set;
        EXPECT_EQ(form->log, row.heard) << row.set;
    }
    // An edit whose text was written otherwise keeps it while the position stays.
    form->Edit->SetText("  1");
    form->log.clear();
    form->Arrows->SetPosition(1);
    EXPECT_EQ(form->Edit->Text(), "  1");
    EXPECT_EQ(form->log, std::vector<std::string>{});
}

TEST_F(Components, TopAlignedPanelSpansTheWindow)
{
    EXPECT_EQ(form->Bar->BoundsRect(), QRect(0, 0, 300, 40));
    form->Widget()->resize(400, 250);
    EXPECT_TRUE(PumpUntil([&] { return form->Bar->Width() == 400; }));
}

TEST_F(Components, HintsComeFromTheNearestParentThatHasOne)
{
    EXPECT_EQ(form->Box->EffectiveHint(), "box hint");
    EXPECT_EQ(form->Edit->EffectiveHint(), "window hint");
    EXPECT_EQ(form->Quiet->EffectiveHint(), "window hint");
    EXPECT_TRUE(form->Edit->ShowHint());
}

TEST_F(Components, TimerOfIntervalZeroNeverFires)
{
    form->Ticker->SetInterval(0);
    form->Ticker->SetEnabled(true);
    Pump(std::chrono::milliseconds(200));
    EXPECT_EQ(form->ticks, 0);
}

TEST_F(Components, EnablingOrChangingTheIntervalStartsAFullPeriod)
{
    form->Ticker->SetInterval(300);
    form->Ticker->SetEnabled(true);
    Pump(std::chrono::milliseconds(200));
    ASSERT_EQ(form->ticks, 0);
    const int left = form->Ticker->RemainingTime();
    ASSERT_GE(left, 0) << "the timer does not run";
    // A new period from here: more than the hundred milliseconds or so the old one had left.
    form->Ticker->SetInterval(301);
    EXPECT_GT(form->Ticker->RemainingTime(), left);
    ASSERT_TRUE(PumpUntil([&] { return form->ticks > 0; }));

    // The same interval again changes nothing: the period under way runs on.
    const int ticks = form->ticks;
    Pump(std::chrono::milliseconds(100));
    ASSERT_EQ(form->ticks, ticks);
    const int running = form->Ticker->RemainingTime();
    form->Ticker->SetInterval(301);
    EXPECT_LE(form->Ticker->RemainingTime(), running);
    ASSERT_TRUE(PumpUntil([&] { return form->ticks > ticks; }));
}

TEST_F(Components, ATickThatFailsIsReportedAndTheTimerGoesOn)
{
    form->onTick = [] { throw EConvertError("'x' is not a valid integer value"); };
    form->Ticker->SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return form->ticks >= 3; }));
    const auto shown = TakeShownErrors();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], "'x' is not a valid integer value.");
}

// Sends the exception display's reports elsewhere for one scope, and gives the display back after,
// also when an assertion ends the test early.
class TReportsTo {
public:
    explicit TReportsTo(std::function<void(const std::string&)> report) : kept_(Application->OnException)
    {
        Application->OnException = std::move(report);
    }
    ~TReportsTo() { Application->OnException = kept_; }
    TReportsTo(const TReportsTo&) = delete;
    TReportsTo& operator=(const TReportsTo&) = delete;

private:
    std::function<void(const std::string&)> kept_;
};

TEST_F(Components, NoSecondReportWhileTheTimersOwnReportIsOpen)
{
    form->onTick = [] { throw Exception("broken"); };
    int reports = 0;
    // A report that stays open for ten periods, as a message box would.
    const TReportsTo display([&](const std::string&) {
        ++reports;
        Pump(std::chrono::milliseconds(400));
    });
    form->Ticker->SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return reports >= 1; }));
    EXPECT_EQ(form->ticks, 1);
    EXPECT_EQ(reports, 1);
    // Once closed, the timer ticks again.
    ASSERT_TRUE(PumpUntil([&] { return form->ticks >= 2; }));
    form->Ticker->SetEnabled(false);
}

// A picture that cannot be drawn, failing with what the row gives.
class TUndrawable : public TGraphic {
public:
    explicit TUndrawable(std::function<void()> fail) : fail_(std::move(fail)) {}
    int Width() const override { return 8; }
    int Height() const override { return 8; }
    void Draw(QPainter&, const QRect&) const override { fail_(); }

private:
    std::function<void()> fail_;
};

// What escapes a paint is reported once the paint is over (a box inside it would paint within the
// paint), whatever was thrown, and the window goes on.
TEST_F(Components, AFailingPaintIsReportedAfterThePaint)
{
    struct Row {
        std::function<void()> fail;
        std::string shown;
    };
    const Row rows[] = {
        {[] { throw EInvalidGraphic("Bitmap image is not valid"); }, "Bitmap image is not valid."},
        {[] { throw std::bad_alloc(); }, "Out of memory."},
        {[] { throw 42; }, "Unknown error."},
    };
    QWidget* widget = form->Picture->Widget();
    for (const Row& row : rows) {
        bool painted = false;
        std::vector<std::pair<std::string, bool>> reports;
        const TReportsTo display([&](const std::string& text) { reports.emplace_back(text, painted); });
        form->Picture->Picture().Assign(std::make_unique<TUndrawable>(row.fail));
        widget->repaint(); // paints before it returns
        painted = true;
        ASSERT_TRUE(PumpUntil([&] { return !reports.empty(); })) << row.shown;
        EXPECT_EQ(reports.front(), std::make_pair(row.shown, true)) << "reported within the paint";
        form->Picture->Picture().Clear();
        Pump(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(widget->isVisible());
}

// A form whose fields are bound when the test loads a description.
class TFieldForm : public TForm {
public:
    explicit TFieldForm(TComponent* owner) : TForm(owner) {}
    void Load(const std::string& path) { LoadDescription(path); }

    VCL_FIELD(TImage, Picture);
    VCL_FIELD(TPanel, Bar);
};

// Writes description into the sandbox and loads it into form: the load's error, or empty when it
// loads.
template <class Form>
std::string LoadError(Form& form, const InProcessHome& sandbox, const std::string& description)
{
    const auto path = sandbox.Root() / "Probe.dfm";
    std::ofstream(path) << description;
    try {
        form.Load(path.string());
    } catch (const Exception& error) {
        return error.what();
    }
    return {};
}

TEST(FormFields, AreNullUntilTheLoadBindsThemAndRefuseAControlMissingOrOfAnotherClass)
{
    struct Case {
        const char* picture; // the class of the description's Picture, or none
        const char* error; // what the load raises, or none
    } cases[] = {
        {"TImage", nullptr},
        {"TPanel", "Form description: Picture is not of the field's class"},
        {nullptr, "Form description: Picture is missing"},
    };
    InProcessHome sandbox;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture ? c.picture : "no Picture");
        std::string description = "object FieldForm: TFieldForm\n  object Bar: TPanel\n  end\n";
        if (c.picture) description += std::string("  object Picture: ") + c.picture + "\n  end\n";
        description += "end\n";
        const std::unique_ptr<TFieldForm> form(new TFieldForm(Application));
        EXPECT_EQ(form->Picture, nullptr);
        EXPECT_EQ(form->Bar, nullptr);
        EXPECT_EQ(LoadError(*form, sandbox, description), c.error ? c.error : "");
        if (!c.error) {
            EXPECT_EQ(form->Picture, form->FindComponent("Picture"));
            EXPECT_EQ(form->Bar, form->FindComponent("Bar"));
            EXPECT_NE(form->Bar, nullptr);
        }
    }
}

// A form with one handler, registered as VCL_HANDLER registers it.
class THandlerForm : public TForm {
public:
    explicit THandlerForm(TComponent* owner) : TForm(owner) { VCL_HANDLER(Clicked); }
    void Load(const std::string& path) { LoadDescription(path); }
    void Clicked(TObject*) { ++clicks; }
    int clicks = 0;
};

// A handler's name is written once on each side, in the description and in C++: a name mistyped
// on either side fails the load, which the first test that builds the form then shows.
TEST(FormHandlers, ANameOnOneSideOnlyIsRefusedWhenTheFormIsBuilt)
{
    struct Case {
        const char* event; // the description's OnClick line, or none
        const char* error; // what the load raises, or none
    } cases[] = {
        {"OnClick = Clicked", nullptr},
        {"OnClick = Clickd", "Form description: there is no handler Clickd"},
        {nullptr, "Form description: no event names the handler Clicked"},
    };
    InProcessHome sandbox;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event ? c.event : "no event");
        std::string description = "object HandlerForm: THandlerForm\n  object Box: TCheckBox\n";
        if (c.event) description += std::string("    ") + c.event + "\n";
        description += "  end\nend\n";
        const std::unique_ptr<THandlerForm> form(new THandlerForm(Application));
        EXPECT_EQ(LoadError(*form, sandbox, description), c.error ? c.error : "");
        if (!c.error) {
            dynamic_cast<TCheckBox*>(form->FindComponent("Box"))->SetChecked(true);
            EXPECT_EQ(form->clicks, 1);
        }
    }
}

// A component takes the lines that its class or a base class knows, its class's own first; any
// other line fails the load with the component's name.
TEST(FormLines, AClassTakesItsOwnAndItsBasesNamesAndRefusesTheRest)
{
    struct Case {
        const char* className; // of the object Probe, or none for a line of the form itself
        const char* lines;
        const char* error; // what the load raises, or none
        std::function<void(TComponent&)> check = {}; // on the loaded Probe
    };
    const auto left12 = [](TComponent& probe) { EXPECT_EQ(dynamic_cast<TControl&>(probe).Left(), 12); };
    const auto fitsItsText = [](TComponent& probe) {
        auto& label = dynamic_cast<TLabel&>(probe);
        EXPECT_EQ(label.Height(), QFontMetrics(label.Widget()->font()).height()); // refitted to the new font
    };
    const Case cases[] = {
        {"TCheckBox", "Left = 12", nullptr, left12}, // the control's, through the windowed control
        {"TLabel", "Caption = '30'\n    Font.Height = -30", nullptr, fitsItsText},
        {"TCheckBox", "Lft = 12", "Form description: Probe has no property Lft"},
        {"TEdit", "Caption = 'x'", "Form description: Probe has no property Caption"}, // a sibling's
        {"TTimer", "Left = 12", "Form description: Probe has no property Left"}, // no control
        {nullptr, "Lft = 12", "Form description: HandlerForm has no property Lft"},
        {"TCheckBox", "OnClik = Clicked", "Form description: Probe has no event OnClik"},
        {"TTimer", "OnClick = Clicked", "Form description: Probe has no event OnClick"},
        {"TCheckBox", "OnMouseMove = Clicked", "Form description: the handler of OnMouseMove does not fit the event"},
        // The up-down's own OnClick, which says the arrow, hides the control's.
        {"TUpDown", "OnClick = Clicked", "Form description: the handler of OnClick does not fit the event"},
    };
    InProcessHome sandbox;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className ? c.className : "form") + ": " + c.lines);
        std::string description = "object HandlerForm: THandlerForm\n  OnClick = Clicked\n";
        if (c.className) description += std::string("  object Probe: ") + c.className + "\n";
        description += std::string("    ") + c.lines + "\n";
        if (c.className) description += "  end\n";
        description += "end\n";
        const std::unique_ptr<THandlerForm> form(new THandlerForm(Application));
        EXPECT_EQ(LoadError(*form, sandbox, description), c.error ? c.error : "");
        if (!c.error) c.check(*form->FindComponent("Probe"));
    }
}

TEST(ExceptionDisplay, AddsAFullStopOnlyAfterALastCharacterThatSortsAfterIt)
{
    const struct Case {
        const char* message;
        const char* shown;
    } cases[] = {
        // After a letter, a digit, a slash or any byte above '.': one full stop.
        {"JPEG error #42", "JPEG error #42."},
        {"Bitmap image is not valid", "Bitmap image is not valid."},
        {"Cannot open file /a/b.JPG", "Cannot open file /a/b.JPG."},
        {"'ABC' is not a valid integer value", "'ABC' is not a valid integer value."},
        {"Cannot open /pictures/", "Cannot open /pictures/."},
        {"Cannot open /a/b:", "Cannot open /a/b:."},
        {"Cannot open /a/\xc3\xa9", "Cannot open /a/\xc3\xa9."}, // a UTF-8 byte is above '.', not below
        // After a quote, a bracket or another character up to '.': none.
        {"Invalid data type for 'Delay'", "Invalid data type for 'Delay'"},
        {"Failed to set data for 'Path'", "Failed to set data for 'Path'"},
        {"List index out of bounds (0)", "List index out of bounds (0)"},
        {"Unknown picture file extension (.xyz)", "Unknown picture file extension (.xyz)"},
        {"Stopped!", "Stopped!"},
        {"Cannot open \"a\"", "Cannot open \"a\""},
        {"Cannot open a-", "Cannot open a-"},
        {"Cannot open a ", "Cannot open a "},
        {"done.", "done."},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(TApplication::DisplayText(c.message), c.shown) << c.message;
    EXPECT_EQ(TApplication::MessageOf(std::bad_alloc()), "Out of memory");
}

TEST(ExceptionDisplay, TitleIsTheProgramsNameWithTheRestInLowerCase)
{
    EXPECT_EQ(TApplication::TitleFromExecutable("/usr/bin/glowra"), "glowra");
    EXPECT_EQ(TApplication::TitleFromExecutable("/opt/GLOWRA.scr"), "Glowra");
    EXPECT_EQ(TApplication::TitleFromExecutable("./gLOWRA"), "glowra");
    EXPECT_EQ(Application->Title(), "glowra");
}

} // namespace
