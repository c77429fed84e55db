// What `cmake --install` lays out, checked the way the desktop uses each file: the program finds
// its sample pictures, the menu entry opens the configuration, `man -l` renders the manual page,
// and XScreenSaver's settings file names the saver with its daemon option.
#include "tests/e2e/Harness.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QXmlStreamReader>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <tuple>

namespace fs = std::filesystem;

namespace e2e {
namespace {

// Runs a shell command line; its exit status and what it printed on both streams.
std::pair<int, std::string> Shell(const std::string& command)
{
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, ""};
    char buffer[4096];
    while (const size_t count = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, count);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string Quote(const std::string& text)
{
    return "'" + text + "'";
}

// An installation into a temporary prefix of its own, removed afterwards.
class Installation {
public:
    Installation()
    {
        std::tie(status_, output_) = Shell(Quote(GLOWRA_CMAKE_COMMAND) + " --install " + Quote(GLOWRA_BUILD_DIR)
                                           + " --prefix " + Quote(prefix_.string()));
    }

    testing::AssertionResult Done() const
    {
        if (status_ != 0) return testing::AssertionFailure() << "cmake --install: " << output_;
        return testing::AssertionSuccess();
    }
    const fs::path& Prefix() const { return prefix_; }

private:
    testing_support::TempFolder folder_{"glowra-install"};
    // The program finds its files from its own canonical path.
    fs::path prefix_ = fs::canonical(folder_.Path());
    int status_ = -1;
    std::string output_;
};

class InstallTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(installation_.Done()); }

    Installation installation_;
    const fs::path& prefix_ = installation_.Prefix();
};

TEST_F(InstallTest, LaysOutEveryFile)
{
    const fs::path program = prefix_ / "bin/glowra";
    struct stat st {};
    ASSERT_EQ(stat(program.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXOTH) << "glowra is not executable for everyone";
    // Where the program looks for its players: libexec/glowra beside its own folder.
    for (const char* name : {"glowra-metafile-player", "glowra-picture-player"}) {
        const fs::path player = prefix_ / "libexec/glowra" / name;
        ASSERT_EQ(stat(player.c_str(), &st), 0) << player;
        EXPECT_TRUE(st.st_mode & S_IXOTH) << player << " is not executable for everyone";
    }
    for (const char* file : {"share/icons/hicolor/32x32/apps/glowra.png", "share/applications/glowra.desktop",
             "share/man/man1/glowra.1", "share/xscreensaver/config/glowra.xml"})
        EXPECT_TRUE(fs::is_regular_file(prefix_ / file)) << file;

    // The sample pictures, byte for byte.
    size_t samples = 0;
    for (const auto& source : fs::directory_iterator(fs::path(GLOWRA_SOURCE_DIR) / "resources/pictures")) {
        const fs::path installed = prefix_ / "share/glowra/pictures" / source.path().filename();
        EXPECT_EQ(ReadFile(installed), ReadFile(source.path())) << installed;
        ++samples;
    }
    EXPECT_GT(samples, 0u);

    // The icon is what its folder says: a 32 x 32 PNG.
    const std::string icon = ReadFile(prefix_ / "share/icons/hicolor/32x32/apps/glowra.png");
    ASSERT_GE(icon.size(), 24u);
    EXPECT_EQ(icon.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(icon.substr(16, 8), std::string("\0\0\0\x20\0\0\0\x20", 8)) << "not 32 x 32";
}

TEST_F(InstallTest, DesktopEntryOpensTheConfiguration)
{
    const fs::path entry = prefix_ / "share/applications/glowra.desktop";
    std::istringstream lines(ReadFile(entry));
    std::map<std::string, std::string> keys;
    for (std::string line; std::getline(lines, line);)
        if (const auto equals = line.find('='); equals != std::string::npos)
            keys[line.substr(0, equals)] = line.substr(equals + 1);
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Exec"], "glowra /c");
    EXPECT_EQ(keys["Icon"], "glowra");
    EXPECT_EQ(keys["Name"], "Glowra");
    if (FindProgram("desktop-file-validate").empty()) {
        std::cout << "[ skipped  ] desktop-file-validate is not installed (Debian package desktop-file-utils)\n";
        return;
    }
    const auto [status, output] = Shell("desktop-file-validate " + Quote(entry.string()));
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "");
}

TEST_F(InstallTest, ManualPageRendersAndExplainsTheModesSettingsAndDrives)
{
    if (FindProgram("man").empty()) GTEST_SKIP() << "man is not installed (Debian package man-db)";
    // Into a pipe, man leaves out the terminal's bold and underline.
    const auto [status, text] =
        Shell("MANWIDTH=80 man --warnings -l " + Quote((prefix_ / "share/man/man1/glowra.1").string()));
    ASSERT_EQ(status, 0) << text;
    EXPECT_EQ(text.find("warning"), std::string::npos) << text;
    for (const char* expected :
        {"glowra - picture slide-show screen saver", "/c, /C, -c, -C", "/p, /P, -p, -P", "/a, /A, -a, -A",
            "anything else", "--window-id", "XSCREENSAVER_WINDOW", "SIGTERM", "GLOWRA_CD_DRIVES", "registry.reg",
            "[HKEY_LOCAL_MACHINE\\Glowra]", "FillScreen", "share/glowra/pictures", "--subfolders", "--all-formats"})
        EXPECT_NE(text.find(expected), std::string::npos) << "missing: " << expected;
}

TEST_F(InstallTest, XScreenSaverSettingsFileNamesTheSaverAndItsDaemonOption)
{
    QFile file(QString::fromStdString((prefix_ / "share/xscreensaver/config/glowra.xml").string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name().toString(), "screensaver");
    EXPECT_EQ(xml.attributes().value("name").toString(), "glowra");
    EXPECT_EQ(xml.attributes().value("_label").toString(), "Glowra");
    QStringList commandArguments;
    QStringList boxArguments;
    QString description;
    while (xml.readNextStartElement()) {
        if (xml.name() == QStringLiteral("command")) commandArguments << xml.attributes().value("arg").toString();
        if (xml.name() == QStringLiteral("boolean")) boxArguments << xml.attributes().value("arg-set").toString();
        if (xml.name() == QStringLiteral("_description")) description = xml.readElementText();
        else xml.skipCurrentElement();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(commandArguments, QStringList{"--root"});
    // A box passes its option only when checked, and only options the saver reads.
    EXPECT_EQ(boxArguments, (QStringList{"--subfolders", "--all-formats"}));
    EXPECT_TRUE(description.contains("glowra /c"));
}

// The installed program, with no Pictures folder at home, shows the installed samples and keeps
// their folder when it ends.
using InstalledProgramTest = GlowraTest;

TEST_F(InstalledProgramTest, FallsBackToTheInstalledSamples)
{
    const Installation installation;
    ASSERT_TRUE(installation.Done());
    const fs::path& prefix_ = installation.Prefix();
    ASSERT_FALSE(fs::exists(Box().Home() + "/Pictures"));
    auto glowra = Process::Start((prefix_ / "bin/glowra").string(), {}, Box().Environment(X().DisplayName()),
        Box().Root() + "/installed-glowra.log");
    const auto window = WaitForFullScreenWindow(glowra->Pid());
    ASSERT_TRUE(window) << glowra->Output();
    ASSERT_TRUE(Key("space"));
    EXPECT_EQ(glowra->WaitForExit(10s), 0) << glowra->Output();
    const std::vector<StoreValue> values = Box().ReadStoreValues();
    ASSERT_FALSE(values.empty()) << Box().ReadStoreText();
    EXPECT_EQ(values.front(), (StoreValue{"Path", (prefix_ / "share/glowra/pictures").string()}));
}

} // namespace
} // namespace e2e
