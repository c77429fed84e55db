// The window as its description builds it, before its creation handler runs.
#include "tests/main/MainFormFixture.h"
#include "vcl/Application.h"

namespace {

// Builds a bare TMainForm and compares it with expected values written out as literals: geometry,
// nesting and hints in one test, the settings of the window, timers, lists, player and open dialog
// in the other. Both tests construct the form themselves and hold it in a local unique_ptr, so
// neither the fixture's Create nor the global MainForm takes part. The first test walks a table of
// Placed rows, finds each control by its name, and then checks the form's fields against the same
// lookup.
struct Placed {
    const char* name;
    const char* parent;
    QRect bounds;
    bool visible;
    const char* hint;
};

TEST_F(MainFormTest, DescriptionPlacesEveryControlWithItsHint)
{
    std::unique_ptr<TMainForm> form(new TMainForm(vcl::Application));
    // The rectangles are left, top, width and height, as QRect takes them. EditTime starts at 54
    // and is 27 wide, so UpDown1 begins at 81, right against it.
    const Placed table[] = {
        {"Bevel1", "MainForm", {208, 104, 41, 39}, true, ""},
        {"Bevel2", "MainForm", {284, 118, 33, 23}, true, ""},
        {"Image1", "MainForm", {255, 185, 19, 32}, true, "Click to toggle menu..."},
        {"File1", "MainForm", {6, 34, 145, 319}, false, ""},
        {"Panel1", "MainForm", {0, 0, 659, 31}, false, ""},
        {"btnFile", "Panel1", {4, 4, 45, 22}, true, "Change display folders..."},
        {"EditTime", "Panel1", {54, 6, 27, 18}, true, "Display time in seconds..."},
        {"UpDown1", "Panel1", {81, 6, 15, 18}, true, "Adjust display time..."},
        {"RandomCheckBox", "Panel1", {118, 8, 93, 17}, true, "Randomize pictures..."},
        {"Frames", "Panel1", {196, 8, 57, 17}, true, "Frames on/off..."},
        {"Player", "Panel1", {258, 5, 169, 20}, true, "Play Audio CD's..."},
        {"AutoPlay", "Panel1", {434, 8, 69, 17}, true, "Auto play on start up..."},
        {"FillScreen", "Panel1", {508, 8, 69, 17}, true, ""},
        {"Image2", "Panel1", {596, 0, 32, 32}, true, ""},
        {"List1", "MainForm", {376, 38, 145, 275}, false, ""},
        {"FileList", "MainForm", {200, 238, 133, 67}, false, ""},
        {"StatusBar", "MainForm", {0, 329, 659, 19}, false, ""},
    };
    for (const Placed& row : table) {
        // The cast gives null both for an unknown name and for a component that is not a control,
        // so the assertion must come before the control is read.
        const auto* control = dynamic_cast<const vcl::TControl*>(form->FindComponent(row.name));
        ASSERT_NE(control, nullptr) << row.name;
        SCOPED_TRACE(control->Name());
        EXPECT_EQ(control->Parent()->Name(), row.parent);
        EXPECT_EQ(control->BoundsRect(), row.bounds);
        EXPECT_EQ(control->Visible(), row.visible);
        EXPECT_EQ(control->Hint(), row.hint);
    }
    // Each field is bound to the control of its name.
    const std::pair<const char*, const vcl::TComponent*> fields[] = {{"File1", form->File1}, {"Open1", form->Open1},
        {"Panel1", form->Panel1}, {"btnFile", form->btnFile}, {"Image1", form->Image1}, {"Timer1", form->Timer1},
        {"Timer2", form->Timer2}, {"RandomCheckBox", form->RandomCheckBox}, {"List1", form->List1},
        {"Label2", form->Label2}, {"Bevel1", form->Bevel1}, {"Bevel2", form->Bevel2}, {"Frames", form->Frames},
        {"EditTime", form->EditTime}, {"UpDown1", form->UpDown1}, {"FileList", form->FileList},
        {"Player", form->Player}, {"AutoPlay", form->AutoPlay}, {"StatusBar", form->StatusBar},
        {"FillScreen", form->FillScreen}, {"Image2", form->Image2}};
    // Compares the pointers themselves, so a field bound to another control of the same type
    // fails. This also covers Open1, Label2 and the two timers, which the table above leaves out.
    for (const auto& [name, component] : fields) EXPECT_EQ(form->FindComponent(name), component) << name;
    EXPECT_EQ(form->Label2->Caption(), "30");
    EXPECT_EQ(form->Label2->Hint(), "Count down to 0...");
    // Controls without a hint of their own show the window's.
    for (const vcl::TControl* c : {static_cast<vcl::TControl*>(form->Panel1),
             static_cast<vcl::TControl*>(form->FillScreen), static_cast<vcl::TControl*>(form->Image2),
             static_cast<vcl::TControl*>(form->StatusBar), static_cast<vcl::TControl*>(form->Bevel1)})
        EXPECT_EQ(c->EffectiveHint(), "Click to toggle menu...") << c->Name();
}

TEST_F(MainFormTest, DescriptionSetsTheWindowAndItsComponents)
{
    std::unique_ptr<TMainForm> form(new TMainForm(vcl::Application));
    EXPECT_EQ(form->Cursor(), vcl::crNone);
    EXPECT_EQ(form->Hint(), "Click to toggle menu...");
    EXPECT_FALSE(form->Visible());
    EXPECT_TRUE(form->Widget()->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form->Widget()->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_FALSE(form->ConfigMode);
    EXPECT_TRUE(form->PicturePath.empty());

    EXPECT_FALSE(form->Timer1->Enabled());
    // Intervals are in milliseconds: five seconds here, one second for Timer2.
    EXPECT_EQ(form->Timer1->Interval(), 5000u);
    EXPECT_FALSE(form->Timer2->Enabled());
    EXPECT_EQ(form->Timer2->Interval(), 1000u);
    // The list compares its files with these six patterns, so a PNG stays out by default.
    EXPECT_EQ(form->File1->Mask(), "*.jpg;*.bmp;*.wmf;*.jpeg;*.ico;*.emf");
    EXPECT_EQ(form->FileList->Mask(), "*.cda");
    EXPECT_EQ(form->EditTime->Text(), "1");
    EXPECT_EQ(form->UpDown1->Min(), 1);
    EXPECT_EQ(form->UpDown1->Max(), 60);
    // Position and text agree at 1 from the start, so setting the position to 1 later changes
    // neither.
    EXPECT_EQ(form->UpDown1->Position(), 1);
    EXPECT_EQ(form->UpDown1->Associate(), form->EditTime);
    for (const vcl::TCheckBox* box : {form->RandomCheckBox, form->Frames, form->AutoPlay, form->FillScreen})
        EXPECT_FALSE(box->Checked()) << box->Name();
    // Panels are numbered from 0; the last, number 2, takes the full path of the shown file.
    EXPECT_EQ(form->StatusBar->PanelCount(), 3);
    EXPECT_EQ(form->List1->Items().Count(), 0);
    EXPECT_FALSE(form->Player->DeviceOpen());
    EXPECT_TRUE(form->Player->Shareable());

    // Each pair is a label and its patterns. Vectors compare in order, so the sequence of the
    // entries counts as well as their text.
    const std::vector<std::pair<std::string, std::string>> filter = {
        {"All (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)", "*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf"},
        {"JPEG Image File (*.jpg)", "*.jpg"},
        {"JPEG Image File (*.jpeg)", "*.jpeg"},
        {"Bitmaps (*.bmp)", "*.bmp"},
        {"Icons (*.ico)", "*.ico"},
        {"Enhanced Metafiles (*.emf)", "*.emf"},
        {"Metafiles (*.wmf)", "*.wmf"},
    };
    EXPECT_EQ(form->Open1->Filter(), filter);
    EXPECT_EQ(form->Open1->Options(),
        (std::vector<vcl::TOpenOption>{vcl::TOpenOption::ofHideReadOnly, vcl::TOpenOption::ofPathMustExist,
            vcl::TOpenOption::ofFileMustExist, vcl::TOpenOption::ofEnableSizing}));
}

} // namespace
