// Reading and writing string values through the settings store file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "tests/support/GuiTest.h"
#include "vcl/Exceptions.h"
#include "vcl/Registry.h"

using namespace testing_support;

namespace {

// Opens the key with a new TRegistry on each call, so a test never reads through the object it
// wrote with. The true argument creates the key when it is absent, so even reading a missing value
// changes the store.
std::string Read(const std::string& name)
{
    vcl::TRegistry registry;
    registry.OpenKey("Glowra", true);
    return registry.ReadString(name);
}

TEST(Registry, OpeningCreatesTheEmptyKey)
{
    InProcessHome sandbox;
    // The read itself creates the key; the store text below is what that leaves behind.
    EXPECT_EQ(Read("Path"), "");
    EXPECT_EQ(sandbox.ReadStore(), "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Glowra]\n\n");
}

TEST(Registry, TextValuesReadAsStoredAndOthersRaise)
{
    InProcessHome sandbox;
    sandbox.WriteStore({R"("Text"="a \"quoted\" \\ path")", R"("Empty"="")",
        // %HOME% followed by its terminating zero, kept unexpanded
        R"("Expand"=hex(2):25,48,4f,4d,45,25,00)", R"("Cut"=hex(2):41,00,42,00)", R"("Number"=dword:00001388)",
        R"("NoData"=hex:)"});
    EXPECT_EQ(Read("Text"), R"(a "quoted" \ path)");
    EXPECT_EQ(Read("Empty"), "");
    EXPECT_EQ(Read("Expand"), "%HOME%");
    // The bytes are A, zero, B, zero: the text ends at the first zero, so B is dropped.
    EXPECT_EQ(Read("Cut"), "A");
    EXPECT_EQ(Read("Missing"), "");
    EXPECT_EQ(Read("NoData"), "");
    // A missing value or one without data reads as empty text, but a value of another type raises,
    // so a caller can tell the two apart.
    try {
        Read("Number");
        ADD_FAILURE() << "a number value read as text";
    } catch (const vcl::ERegistryException& error) {
        EXPECT_EQ(error.Message(), "Invalid data type for 'Number'");
    }
}

TEST(Registry, WrittenTextReadsBack)
{
    InProcessHome sandbox;
    vcl::TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Glowra", true));
    registry.WriteString("Path", "/home/u/My \"Pictures\"");
    // The first registry is still open here, so a write has to be visible to a second one without
    // waiting for the first to be destroyed.
    EXPECT_EQ(Read("Path"), "/home/u/My \"Pictures\"");
}

TEST(Registry, AStoreThatCannotBeOpenedFailsEveryWrite)
{
    vcl::TRegistry registry;
    EXPECT_FALSE(registry.OpenKey("Glowra", false));
    // Without an open key a read quietly gives empty text, while a write raises, so that no
    // setting is lost unnoticed.
    EXPECT_EQ(registry.ReadString("Path"), "");
    try {
        registry.WriteString("Path", "x");
        ADD_FAILURE() << "a write without an open key succeeded";
    } catch (const vcl::ERegistryException& error) {
        EXPECT_EQ(error.Message(), "Failed to set data for 'Path'");
    }
}

// The values go in together: all of them, or on failure none, with the error of the first.
TEST(Registry, WritingManyIsAllOrNothingAndAFailureNamesTheFirst)
{
    InProcessHome sandbox;
    {
        vcl::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("Glowra", true));
        registry.WriteStrings({{"Path", "/p"}, {"Delay", "7000"}});
    }
    EXPECT_EQ(Read("Path"), "/p");
    EXPECT_EQ(Read("Delay"), "7000");

    // A FIFO in the store's place is a store that cannot be opened; nothing may wait on it.
    std::filesystem::remove(sandbox.StorePath());
    // mkfifo fails on a path that exists, hence the removal just before it.
    ASSERT_EQ(mkfifo(sandbox.StorePath().c_str(), 0600), 0);
    vcl::TRegistry registry;
    EXPECT_FALSE(registry.OpenKey("Glowra", true));
    try {
        registry.WriteStrings({{"Path", "/q"}, {"Delay", "8000"}});
        ADD_FAILURE() << "a write into a FIFO succeeded";
    } catch (const vcl::ERegistryException& error) {
        EXPECT_EQ(error.Message(), "Failed to set data for 'Path'");
    }
    // The failed write must leave the FIFO as it is, not put a regular file in its place.
    EXPECT_TRUE(std::filesystem::is_fifo(sandbox.StorePath()));
}

} // namespace
