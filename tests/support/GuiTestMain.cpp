// The main of window tests: one application object on Qt's offscreen platform, named as the
// program is, whose exception display records instead of opening a box.
#include <cstdlib>

#include <gtest/gtest.h>

#include "vcl/Application.h"
#include "vcl/Forms.h"

namespace testing_support {
void RecordShownError(const std::string& text);
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    char name[] = "glowra";
    char* qtArgv[] = {name, nullptr};
    vcl::TApplication application(qtArgc, qtArgv);
    application.OnException = testing_support::RecordShownError;
    return RUN_ALL_TESTS();
}
