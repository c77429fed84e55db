/*
 * Pins down where the default picture folder comes from: a pictures entry in user-dirs.dirs, else
 * Pictures below the home folder, else the samples near the executable. Each SystemPictureFolder
 * test builds a throwaway folder tree, points HOME at it and sets or clears XDG_CONFIG_HOME
 * through ScopedEnv, then compares the returned path as an exact string. The environment has to be
 * in place before the call and is put back when the scope ends, so the cases don't affect each
 * other.
 */
#include "platform/SystemPictureFolder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace platform {
namespace {

using test::ScopedEnv;
using test::TempFolder;
using test::WriteFile;

TEST(SamplePictureFolder, SitsBesideTheExecutablesFolder)
{
    // The tests run from <build>/bin or a folder like it: the samples are one level up.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    // The first parent_path drops the file name, the second the folder: /out/bin/tests gives
    // /out/share/glowra/pictures.
    EXPECT_EQ(SamplePictureFolder(), exe.parent_path().parent_path().string() + "/share/glowra/pictures");
}

TEST(SystemPictureFolder, PicksTheUsersPicturesWhenTheyExist)
{
    const struct {
        const char* userDirs; // content of user-dirs.dirs; nullptr: no such file
        // An empty string is not the same as nullptr here: it expects the home folder itself.
        const char* expected; // below the home folder; "@TEMP@..." below the temp folder; nullptr: the samples
    } rows[] = {
        {nullptr, "/Pictures"},
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/Bilder"},
        {"XDG_PICTURES_DIR=\"@TEMP@/absolute\"\n", "@TEMP@/absolute"},
        {"# written by xdg-user-dirs-update\n"
         "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "#XDG_PICTURES_DIR=\"$HOME/Pictures\"\n"
         "XDG_PICTURES_DIRS=\"$HOME/Pictures\"\n"
         "  XDG_PICTURES_DIR=\"$HOME/My Pictures\"\n",
            "/My Pictures"},
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/Bilder"}, // later line wins
        {"XDG_PICTURES_DIR=\"$HOME/quote\\\"d\"\n", "/quote\"d"},
        {"XDG_PICTURES_DIR=\"$HOME\"\n", ""},
        // Forms that xdg-user-dirs never writes are ignored, leaving the default.
        {"XDG_PICTURES_DIR=\"Bilder\"\n", "/Pictures"},
        {"XDG_PICTURES_DIR=$HOME/Bilder\n", "/Pictures"},
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\n", "/Pictures"},
        {"XDG_PICTURES_DIR=\"$HOMEBilder\"\n", "/Pictures"},
        // The named folder is the user's choice: when it is gone, the samples stand in.
        {"XDG_PICTURES_DIR=\"$HOME/Gone\"\n", nullptr},
    };
    for (const auto& row : rows) {
        TempFolder temp;
        const std::string home = temp / "home", config = temp / "config";
        // The empty entry creates home itself. Pictures exists for every row, so a row that
        // expects the samples also proves that a missing named folder doesn't fall back to
        // Pictures.
        for (const char* folder : {"", "/Pictures", "/Bilder", "/My Pictures", "/quote\"d"})
            std::filesystem::create_directories(home + folder);
        std::filesystem::create_directories(config);
        std::filesystem::create_directories(temp / "absolute");
        if (row.userDirs) {
            std::string content = row.userDirs;
            // The temp path is known only at run time, so the six characters of each @TEMP@ are
            // swapped for it before the file is written.
            for (size_t at; (at = content.find("@TEMP@")) != std::string::npos;) content.replace(at, 6, temp.Path());
            WriteFile(config + "/user-dirs.dirs", content);
        }
        ScopedEnv homeEnv("HOME", home.c_str());
        ScopedEnv configEnv("XDG_CONFIG_HOME", config.c_str());

        // The nullptr test must come first, since the next condition reads the first character.
        const std::string expected = !row.expected            ? SamplePictureFolder()
                                     : row.expected[0] == '@' ? temp.Path() + (row.expected + 6)
                                                              : home + row.expected;
        EXPECT_EQ(SystemPictureFolder(), expected) << (row.userDirs ? row.userDirs : "(no user-dirs.dirs)");
    }
}

TEST(SystemPictureFolder, SamplesWhenThereIsNoPicturesFolder)
{
    TempFolder temp;
    ScopedEnv home("HOME", temp.Path().c_str());
    // Unset, so that a real configuration of whoever runs the tests can't supply a folder.
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(SystemPictureFolder(), SamplePictureFolder());
}

TEST(SystemPictureFolder, ReadsUserDirsBelowHomeWhenConfigHomeIsRelative)
{
    TempFolder temp;
    std::filesystem::create_directories(temp / ".config");
    // Pictures is deliberately not created: only reading the file below .config can lead to
    // Bilder, otherwise the samples would be returned.
    std::filesystem::create_directories(temp / "Bilder");
    WriteFile(temp / ".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    ScopedEnv home("HOME", temp.Path().c_str());
    ScopedEnv config("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(SystemPictureFolder(), temp / "Bilder");
}

TEST(SystemPictureFolder, HasNoLengthLimit)
{
    TempFolder temp;
    std::string deep = temp.Path();
    // Eight names of 60 characters plus a slash add 488 characters, and "/Pictures" nine more, so
    // the result exceeds 144 however short the temp path is, while each single name stays short
    // enough for the file system.
    for (int i = 0; i < 8; ++i) deep += "/" + std::string(60, static_cast<char>('a' + i));
    std::filesystem::create_directories(deep + "/Pictures");
    ScopedEnv home("HOME", deep.c_str());
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    const std::string folder = SystemPictureFolder();
    EXPECT_GT(folder.size(), 144u);
    EXPECT_EQ(folder, deep + "/Pictures");
}

} // namespace
} // namespace platform
