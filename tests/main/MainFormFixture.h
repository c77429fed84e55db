#pragma once
// A slide-show window built as the program builds it, in a private home with its own store and
// picture folder.
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "main/Main.h"
#include "main/Random.h"
#include "main/ShowOptions.h"
#include "tests/support/AsNobody.h"
#include "tests/support/GuiTest.h"
#include "vcl/Application.h"
#include "vcl/picture/Decoders.h"

class MainFormTest : public testing::Test {
protected:
    void SetUp() override { testing_support::TakeShownErrors(); }
    void TearDown() override
    {
        delete MainForm;
        MainForm = nullptr;
        SlideIndex = 0;
        MouseMoveCount = 0;
        ShowOptions = {};
        vcl::picture::TakeMoreFormats(false);
        testing_support::TakeShownErrors();
    }

    // A picture folder holding solid bitmaps named and sized as given.
    std::filesystem::path Pictures(
        const std::vector<std::tuple<std::string, int, int>>& files, const std::string& name = "pics") const
    {
        auto folder = sandbox.Folder(name);
        for (const auto& [file, width, height] : files) {
            std::filesystem::create_directories((folder / file).parent_path());
            testing_support::WritePicture(folder / file, width, height, 0x336699);
        }
        return folder;
    }

    // Stores these settings (value lines as in the store file) and creates the window, whose first
    // slide is then shown or reported.
    void Create(const std::vector<std::string>& settings = {})
    {
        if (!settings.empty()) sandbox.WriteStore(settings);
        vcl::Application->CreateForm(MainForm);
        AwaitSlide();
    }

    // A tick, as the slide timer gives it, and the wait for its picture to be shown or reported.
    // What the tick throws at once (an index out of bounds, a failure found while the picture was
    // prepared) leaves this call.
    static void Tick()
    {
        MainForm->Timer1Timer(MainForm);
        AwaitSlide();
    }

    // The picture the last tick asked for is shown, or its failure reported.
    static void AwaitSlide()
    {
        ASSERT_TRUE(testing_support::PumpUntil([] { return !MainForm || !MainForm->SlideWaiting(); }));
    }

    static std::string PathSetting(const std::filesystem::path& folder)
    {
        return "\"Path\"=\"" + folder.string() + "\"";
    }

    // The size of the picture on show, which tells the test files apart.
    static std::pair<int, int> ShownSize()
    {
        return {MainForm->Image1->Picture().Width(), MainForm->Image1->Picture().Height()};
    }

    testing_support::InProcessHome sandbox;
};
