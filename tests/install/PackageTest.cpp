// The Debian package made from this tree (the fixture debian_package_made runs CPack as
// tools/build-deb does): its name and fields, every file at its place with Debian's modes, the
// manual page and changelog compressed, the copyright file naming the repository's licence,
// Depends computed from the libraries the programs link, lintian's verdict, and the unpacked
// program showing the sample metafiles through the player it was packaged with.
#include "tests/e2e/Harness.h"
#include "tests/support/TempFolder.h"
#include "vcl/Fonts.h"

#include <QLibraryInfo>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace e2e {
namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A command's exit status (nullopt when it did not end within a minute) and what it printed.
struct Ran {
    std::optional<int> status;
    std::string output;
};

using testing_support::TempFolder;

// Runs program (looked up on PATH) with arguments; its output goes through a file in scratch.
Ran RunCommand(const TempFolder& scratch, const std::string& program, const std::vector<std::string>& arguments)
{
    static int count = 0;
    const std::string found = FindProgram(program);
    if (found.empty()) return {std::nullopt, program + " is not installed"};
    const std::string log = scratch / (program + "-" + std::to_string(++count) + ".log");
    Ran ran;
    ran.status = RunToEnd(found, arguments, {{"LC_ALL", "C.UTF-8"}}, log, 60s);
    ran.output = ReadFile(log);
    return ran;
}

// The trimmed standard output of a command that must succeed; empty when it did not.
std::string Ask(const TempFolder& scratch, const std::string& program, const std::vector<std::string>& arguments)
{
    const Ran ran = RunCommand(scratch, program, arguments);
    return ran.status == 0 ? Trim(ran.output) : std::string();
}

// Debian control fields: "Name: value", continuation lines joined with newlines.
std::map<std::string, std::string> ParseFields(const std::string& text)
{
    std::map<std::string, std::string> fields;
    std::string last;
    for (const std::string& line : Lines(text)) {
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            if (!last.empty()) fields[last] += "\n" + Trim(line);
        } else if (const size_t colon = line.find(':'); colon != std::string::npos) {
            last = line.substr(0, colon);
            fields[last] = Trim(line.substr(colon + 1));
        }
    }
    return fields;
}

// Depends: each package named (any alternative) with its version constraint, "" when it has none.
std::map<std::string, std::string> ParseDepends(const std::string& depends)
{
    std::map<std::string, std::string> named;
    std::istringstream items(depends);
    for (std::string item; std::getline(items, item, ',');) {
        std::istringstream alternatives(item);
        for (std::string alternative; std::getline(alternatives, alternative, '|');) {
            alternative = Trim(alternative);
            const size_t paren = alternative.find('(');
            std::string name = Trim(alternative.substr(0, paren));
            name.resize(std::min(name.find(':'), name.size()));
            named[name] = paren == std::string::npos ? "" : alternative.substr(paren);
        }
    }
    return named;
}

// Whether every version of package has all that program takes from it: its symbols file gives
// each of those symbols the version 0, and dpkg-shlibdeps then names the package without one.
bool EveryVersionWillDo(const TempFolder& scratch, const fs::path& program, const std::string& package)
{
    const std::string symbolsFile = Ask(scratch, "dpkg-query", {"--control-path", package, "symbols"});
    if (symbolsFile.empty()) return false;
    std::map<std::string, std::string> versions; // " name@Base version" lines
    for (const std::string& line : Lines(ReadFile(symbolsFile))) {
        std::istringstream fields(line);
        std::string symbol, version;
        if (line.empty() || line[0] != ' ' || !(fields >> symbol >> version)) continue;
        versions[symbol.substr(0, symbol.find('@'))] = version;
    }
    const Ran ran = RunCommand(scratch, "readelf", {"--dyn-syms", "-W", program.string()});
    if (ran.status != 0) return false;
    size_t taken = 0;
    for (const std::string& line : Lines(ran.output)) {
        if (line.find(" UND ") == std::string::npos) continue;
        std::istringstream fields(line);
        std::string field, name;
        while (fields >> field) name = field; // the name is the last column
        const auto found = versions.find(name.substr(0, name.find('@')));
        if (found == versions.end()) continue;
        if (found->second != "0") return false;
        ++taken;
    }
    return taken > 0;
}

// One entry of `dpkg-deb -c`, the path without its leading "./".
struct Entry {
    std::string mode; // as ls shows it: "-rwxr-xr-x"
    std::string owner;
    std::string path;
    std::string linkTarget;
};

std::vector<Entry> ParseListing(const std::string& text)
{
    std::vector<Entry> entries;
    for (const std::string& line : Lines(text)) {
        std::istringstream fields(line);
        Entry entry;
        std::string size, date, time;
        if (!(fields >> entry.mode >> entry.owner >> size >> date >> time)) continue;
        std::string rest;
        std::getline(fields, rest);
        rest = Trim(rest);
        if (const size_t arrow = rest.find(" -> "); arrow != std::string::npos) {
            entry.linkTarget = rest.substr(arrow + 4);
            rest.resize(arrow);
        }
        if (StartsWith(rest, "./")) rest = rest.substr(2);
        if (!rest.empty() && rest.back() == '/') rest.pop_back();
        if (rest.empty()) continue;
        entry.path = rest;
        entries.push_back(entry);
    }
    return entries;
}

bool IsElf(const fs::path& file)
{
    return ReadFile(file).substr(0, 4)
           == "\x7f"
              "ELF";
}

std::string PackageFileName(const std::string& architecture)
{
    return std::string("glowra_") + GLOWRA_VERSION + "_" + architecture + ".deb";
}

// The package, its fields, its listing and its files unpacked, read once for all the tests.
class PackageTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scratch_ = new TempFolder("glowra-package");
        architecture_ = Ask(*scratch_, "dpkg", {"--print-architecture"});
        deb_ = fs::path(GLOWRA_PACKAGE_DIR) / PackageFileName(architecture_);
        if (architecture_.empty() || !fs::is_regular_file(deb_)) return;
        fields_ = ParseFields(Ask(*scratch_, "dpkg-deb", {"-f", deb_.string()}));
        entries_ = ParseListing(Ask(*scratch_, "dpkg-deb", {"-c", deb_.string()}));
        root_ = *scratch_ / "root";
        extracted_ = RunCommand(*scratch_, "dpkg-deb", {"-x", deb_.string(), root_.string()}).status == 0;
    }
    static void TearDownTestSuite()
    {
        delete scratch_;
        scratch_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_FALSE(architecture_.empty()) << "dpkg --print-architecture failed";
        ASSERT_TRUE(fs::is_regular_file(deb_))
            << deb_ << " is missing: the test debian_package_made makes it (ctest runs it first)";
        ASSERT_TRUE(extracted_) << "dpkg-deb -x failed";
    }

    // The regular files of the package that are ELF programs, relative to the root.
    static std::vector<std::string> Programs()
    {
        std::vector<std::string> programs;
        for (const Entry& entry : entries_)
            if (entry.mode[0] == '-' && IsElf(root_ / entry.path)) programs.push_back(entry.path);
        return programs;
    }

    static inline TempFolder* scratch_ = nullptr;
    static inline std::string architecture_;
    static inline fs::path deb_;
    static inline std::map<std::string, std::string> fields_;
    static inline std::vector<Entry> entries_;
    static inline fs::path root_;
    static inline bool extracted_ = false;
};

TEST_F(PackageTest, FieldsNameThePackageTheProjectVersionAndThisArchitecture)
{
    EXPECT_EQ(fields_["Package"], "glowra");
    EXPECT_EQ(fields_["Version"], GLOWRA_VERSION);
    EXPECT_EQ(fields_["Architecture"], architecture_);
    EXPECT_FALSE(fields_["Section"].empty());
    EXPECT_EQ(fields_["Priority"], "optional");
    // "Name <address>"
    const std::string& maintainer = fields_["Maintainer"];
    const size_t open = maintainer.find(" <");
    EXPECT_TRUE(open != std::string::npos && open > 0 && maintainer.back() == '>'
                && maintainer.find('@', open) != std::string::npos)
        << maintainer;
    // A synopsis line, then the long description below it.
    const std::vector<std::string> description = Lines(fields_["Description"]);
    ASSERT_GE(description.size(), 2u) << fields_["Description"];
    EXPECT_FALSE(description[0].empty());
    EXPECT_EQ(description[1].find(description[0]), std::string::npos) << "the synopsis is repeated";
}

TEST_F(PackageTest, HoldsEachFileAtItsPlaceAsTheSourcesHaveIt)
{
    const fs::path source = GLOWRA_SOURCE_DIR;
    struct Expected {
        std::string path;
        fs::path from; // the file whose bytes it holds; empty: checked elsewhere
        bool gzipped;
        char mode; // 'x': -rwxr-xr-x, 'r': -rw-r--r--
    };
    std::vector<Expected> expected{
        {"usr/bin/glowra", {}, false, 'x'},
        // Where glowra looks for its player: libexec/glowra beside its own folder.
        {"usr/libexec/glowra/glowra-metafile-player", {}, false, 'x'},
        {"usr/libexec/glowra/glowra-picture-player", {}, false, 'x'},
        {"usr/share/man/man1/glowra.1.gz", source / "resources/desktop/glowra.1", true, 'r'},
        {"usr/share/doc/glowra/copyright", source / "packaging/copyright", false, 'r'},
        {"usr/share/doc/glowra/changelog.gz", {}, true, 'r'},
        {"usr/share/icons/hicolor/32x32/apps/glowra.png", source / "resources/artwork/glowra.png", false, 'r'},
        {"usr/share/applications/glowra.desktop", source / "resources/desktop/glowra.desktop", false, 'r'},
        {"usr/share/xscreensaver/config/glowra.xml", source / "resources/desktop/glowra.xml", false, 'r'},
    };
    for (const auto& picture : fs::directory_iterator(source / "resources/pictures"))
        expected.push_back(
            {"usr/share/glowra/pictures/" + picture.path().filename().string(), picture.path(), false, 'r'});

    std::map<std::string, Entry> byPath;
    for (const Entry& entry : entries_) byPath[entry.path] = entry;
    for (const Expected& file : expected) {
        SCOPED_TRACE(file.path);
        const auto found = byPath.find(file.path);
        ASSERT_NE(found, byPath.end()) << "not in the package";
        EXPECT_EQ(found->second.mode, file.mode == 'x' ? "-rwxr-xr-x" : "-rw-r--r--");
        const fs::path unpacked = root_ / file.path;
        std::string bytes = ReadFile(unpacked);
        if (file.gzipped) {
            ASSERT_EQ(bytes.substr(0, 2), "\x1f\x8b") << "not gzip";
            // Debian's rule: no time stamp in the gzip header, so that rebuilds are identical.
            EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << "the gzip header carries a time stamp";
            const Ran ran = RunCommand(*scratch_, "gzip", {"-dc", unpacked.string()});
            ASSERT_EQ(ran.status, 0) << ran.output;
            bytes = ran.output;
        }
        if (!file.from.empty()) {
            EXPECT_TRUE(bytes == ReadFile(file.from)) << "differs from " << file.from;
        }
    }
}

TEST_F(PackageTest, EveryEntryKeepsDebiansRules)
{
    ASSERT_FALSE(entries_.empty());
    for (const Entry& entry : entries_) {
        SCOPED_TRACE(entry.path);
        EXPECT_TRUE(entry.path == "usr" || StartsWith(entry.path, "usr/")) << "outside /usr";
        EXPECT_EQ(entry.owner, "root/root");
        const fs::path unpacked = root_ / entry.path;
        switch (entry.mode[0]) {
        case 'd': EXPECT_EQ(entry.mode, "drwxr-xr-x"); break;
        case 'l':
            // Relative, so that it holds wherever the tree is unpacked, and leading into the package.
            EXPECT_NE(entry.linkTarget.front(), '/') << entry.linkTarget;
            EXPECT_TRUE(fs::exists(unpacked)) << "dangling: " << entry.linkTarget;
            if (fs::exists(unpacked)) {
                EXPECT_TRUE(StartsWith(fs::canonical(unpacked).string(), fs::canonical(root_).string() + "/"));
            }
            break;
        case '-':
            // Programs alone are executable, and only where programs belong.
            if (IsElf(unpacked)) {
                EXPECT_EQ(entry.mode, "-rwxr-xr-x");
                EXPECT_TRUE(StartsWith(entry.path, "usr/bin/") || StartsWith(entry.path, "usr/libexec/"));
            } else {
                EXPECT_EQ(entry.mode, "-rw-r--r--");
            }
            if (StartsWith(entry.path, "usr/share/man/")) {
                EXPECT_TRUE(entry.path.ends_with(".gz")) << "not compressed";
            }
            break;
        default: ADD_FAILURE() << "unexpected kind of entry " << entry.mode;
        }
    }
}

TEST_F(PackageTest, ProgramsAreStrippedOfSymbolsAndCompilerNotes)
{
    const std::vector<std::string> programs = Programs();
    EXPECT_EQ(programs.size(), 3u) << "glowra, its metafile player and its picture player";
    for (const std::string& program : programs) {
        const Ran ran = RunCommand(*scratch_, "readelf", {"-S", "-W", (root_ / program).string()});
        ASSERT_EQ(ran.status, 0) << ran.output;
        for (const char* section : {" .symtab ", " .debug_", " .comment "})
            EXPECT_EQ(ran.output.find(section), std::string::npos) << program << " holds" << section;
        // Still a program: the sections it runs from are there.
        EXPECT_NE(ran.output.find(" .text "), std::string::npos) << ran.output;
    }
}

// Every library a packaged program links is named in Depends with the least version its symbols
// need (as dpkg-shlibdeps computes it), and so are the packages of the files opened by path.
TEST_F(PackageTest, DependsNamesThePackageOfEveryLinkedLibraryAndOfTheFilesOpenedByPath)
{
    const std::map<std::string, std::string> depends = ParseDepends(fields_["Depends"]);
    const std::string multiarch = Ask(*scratch_, "dpkg-architecture", {"-qDEB_HOST_MULTIARCH"});
    ASSERT_FALSE(multiarch.empty()) << "dpkg-architecture (Debian package dpkg-dev) failed";

    std::map<std::string, std::set<std::string>> linked; // program -> sonames
    for (const std::string& program : Programs()) {
        const Ran ran = RunCommand(*scratch_, "readelf", {"-d", "-W", (root_ / program).string()});
        ASSERT_EQ(ran.status, 0) << ran.output;
        for (const std::string& line : Lines(ran.output)) {
            const size_t open = line.find("(NEEDED)") == std::string::npos ? std::string::npos : line.find('[');
            if (open != std::string::npos) linked[program].insert(line.substr(open + 1, line.find(']') - open - 1));
        }
    }
    // What the programs are known to link, so that the check below is not over an empty list.
    const struct {
        const char* program;
        const char* library;
    } known[] = {
        {"usr/bin/glowra", "libQt6Widgets.so.6"},
        {"usr/bin/glowra", "libjpeg.so.62"},
        {"usr/bin/glowra", "libX11.so.6"},
        {"usr/bin/glowra", "libXext.so.6"},
        {"usr/libexec/glowra/glowra-metafile-player", "libwmf-0.2.so.7"},
        {"usr/libexec/glowra/glowra-metafile-player", "librsvg-2.so.2"},
        {"usr/libexec/glowra/glowra-metafile-player", "libseccomp.so.2"},
        {"usr/libexec/glowra/glowra-picture-player", "libheif.so.1"},
        {"usr/libexec/glowra/glowra-picture-player", "libwebp.so.7"},
        {"usr/libexec/glowra/glowra-picture-player", "libseccomp.so.2"},
    };
    for (const auto& k : known) EXPECT_TRUE(linked[k.program].contains(k.library)) << k.program << " " << k.library;
    // The interface process never links what the players run files through.
    for (const char* library : {"libheif.so.1", "libwebp.so.7", "libtiff.so.6", "libgif.so.7", "libwmf-0.2.so.7"})
        EXPECT_FALSE(linked["usr/bin/glowra"].contains(library)) << library;

    for (const auto& [program, libraries] : linked) {
        for (const std::string& library : libraries) {
            SCOPED_TRACE(program + " links " + library);
            const std::string owners = Ask(*scratch_, "dpkg-query", {"-S", "*/" + multiarch + "/" + library});
            ASSERT_FALSE(owners.empty()) << "no installed package holds it";
            bool named = false;
            for (const std::string& line : Lines(owners)) {
                const size_t end = line.find(": /");
                if (end == std::string::npos) continue;
                std::istringstream packages(line.substr(0, end));
                for (std::string package; std::getline(packages, package, ',');) {
                    package = Trim(package);
                    package.resize(std::min(package.find(':'), package.size()));
                    const auto found = depends.find(package);
                    if (found == depends.end()) continue;
                    named = true;
                    if (!StartsWith(found->second, "(>= ")) {
                        EXPECT_TRUE(EveryVersionWillDo(*scratch_, root_ / program, package))
                            << package << " has no least version";
                    }
                }
            }
            EXPECT_TRUE(named) << "none of " << owners << " is in Depends: " << fields_["Depends"];
        }
    }

    // Files opened by their path at run time, out of dpkg-shlibdeps' sight: the package that holds
    // each here is in Depends.
    std::vector<std::string> openedByPath;
    for (const auto* faces : {&vcl::kDesignedFaceFiles, &vcl::kScalableFaceFiles})
        for (const QString& face : *faces) openedByPath.push_back(face.toStdString());
    // libwmf's default face, without which it plays no old-style metafile.
    openedByPath.push_back("/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1");
    // Qt's Wayland platform, which Qt loads as a plugin: without it a Wayland session would get
    // XWayland or nothing, by what else happens to be installed.
    openedByPath.push_back(
        QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms/libqwayland-generic.so");
    for (const std::string& file : openedByPath) {
        const std::string owner = Ask(*scratch_, "dpkg-query", {"-S", file});
        ASSERT_FALSE(owner.empty()) << file << " is not installed (tools/install-packages installs it)";
        const std::string package = owner.substr(0, owner.find(':'));
        EXPECT_TRUE(depends.contains(package)) << package << " is not in Depends: " << fields_["Depends"];
    }
}

TEST_F(PackageTest, ChangelogParsesAndCarriesTheVersion)
{
    const fs::path changelog = *scratch_ / "changelog";
    const Ran unpacked = RunCommand(*scratch_, "gzip", {"-dc", (root_ / "usr/share/doc/glowra/changelog.gz").string()});
    ASSERT_EQ(unpacked.status, 0) << unpacked.output;
    std::ofstream(changelog, std::ios::binary) << unpacked.output;
    const Ran parsed = RunCommand(*scratch_, "dpkg-parsechangelog", {"-l", changelog.string()});
    ASSERT_EQ(parsed.status, 0) << parsed.output;
    std::map<std::string, std::string> fields = ParseFields(parsed.output);
    EXPECT_EQ(fields["Source"], "glowra");
    EXPECT_EQ(fields["Version"], GLOWRA_VERSION);
    EXPECT_EQ(fields["Maintainer"], fields_["Maintainer"]);
}

// The machine-readable copyright file: its licence's full text, which it finds in Debian's common
// licences, is the repository's LICENSE.
TEST_F(PackageTest, CopyrightFileIsMachineReadableAndNamesTheRepositorysLicence)
{
    const std::string text = ReadFile(root_ / "usr/share/doc/glowra/copyright");
    std::vector<std::map<std::string, std::string>> paragraphs;
    std::string paragraph;
    for (const std::string& line : Lines(text + "\n")) {
        if (Trim(line).empty()) {
            if (!paragraph.empty()) paragraphs.push_back(ParseFields(paragraph));
            paragraph.clear();
        } else {
            paragraph += line + "\n";
        }
    }
    ASSERT_GE(paragraphs.size(), 2u) << text;
    EXPECT_EQ(paragraphs[0]["Format"], "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
    EXPECT_EQ(paragraphs[0]["Upstream-Name"], "Glowra");
    const auto all = std::find_if(paragraphs.begin(), paragraphs.end(), [](auto& p) { return p["Files"] == "*"; });
    ASSERT_NE(all, paragraphs.end()) << "no Files: * paragraph";
    EXPECT_FALSE((*all)["Copyright"].empty());
    const std::string licence = Lines((*all)["License"]).front();
    ASSERT_FALSE(licence.empty());
    // The licence's text: in the Files paragraph, or a paragraph of its own.
    std::string body = (*all)["License"];
    for (auto& p : paragraphs)
        if (!p.contains("Files") && p.contains("License") && Lines(p["License"]).front() == licence)
            body = p["License"];
    const std::string common = "/usr/share/common-licenses/";
    const size_t at = body.find(common);
    ASSERT_NE(at, std::string::npos) << body;
    const size_t end = body.find_first_of("\"' \n", at);
    const fs::path named = body.substr(at, end == std::string::npos ? std::string::npos : end - at);
    ASSERT_TRUE(fs::is_regular_file(named)) << named;
    const auto words = [](const std::string& s) {
        std::istringstream in(s);
        return std::vector<std::string>(std::istream_iterator<std::string>(in), {});
    };
    EXPECT_TRUE(words(ReadFile(named)) == words(ReadFile(fs::path(GLOWRA_SOURCE_DIR) / "LICENSE")))
        << named << " is not the repository's LICENSE";
    // "or any later version", as README.md says: the "+" of the short name.
    EXPECT_TRUE(licence.ends_with("+")) << licence;
}

TEST_F(PackageTest, LintianFindsNoErrorOrWarning)
{
    if (FindProgram("lintian").empty()) GTEST_SKIP() << "lintian is not installed (Debian package lintian)";
    const Ran ran = RunCommand(*scratch_, "lintian", {"--fail-on", "error,warning", deb_.string()});
    std::cout << ran.output;
    EXPECT_EQ(ran.status, 0) << ran.output;
}

// The unpacked program, started from its own tree, falls back to the sample pictures beside it
// and plays their metafiles through the player packaged with it.
using UnpackedPackageTest = GlowraTest;

TEST_F(UnpackedPackageTest, ShowsTheSampleMetafilesThroughItsOwnPlayer)
{
    const TempFolder scratch("glowra-package");
    const fs::path deb = fs::path(GLOWRA_PACKAGE_DIR) / PackageFileName(Ask(scratch, "dpkg", {"--print-architecture"}));
    ASSERT_TRUE(fs::is_regular_file(deb)) << deb;
    const fs::path root = scratch / "root";
    ASSERT_EQ(RunCommand(scratch, "dpkg-deb", {"-x", deb.string(), root.string()}).status, 0);
    const fs::path program = root / "usr/bin/glowra";
    const fs::path samples = root / "usr/share/glowra/pictures";

    // No settings and no Pictures folder: the samples, which the saver keeps as its folder.
    {
        auto glowra = Process::Start(
            program.string(), {}, Box().Environment(X().DisplayName()), Box().Root() + "/unpacked-samples.log");
        ASSERT_TRUE(WaitForFullScreenWindow(glowra->Pid())) << glowra->Output();
        ASSERT_TRUE(Key("space"));
        EXPECT_EQ(glowra->WaitForExit(10s), 0) << glowra->Output();
        const std::vector<StoreValue> values = Box().ReadStoreValues();
        ASSERT_FALSE(values.empty()) << Box().ReadStoreText();
        EXPECT_EQ(values.front(), (StoreValue{"Path", samples.string()}));
    }

    // Each sample metafile alone, stretched over the screen: drawn when the player runs.
    for (const char* metafile : {"Kite.emf", "Sailboat.wmf"}) {
        SCOPED_TRACE(metafile);
        const std::string folder =
            Box().MakeFolderFrom(std::string("only-") + metafile, {(samples / metafile).string()});
        Box().WriteStore({{"Path", folder}, {"Delay", "60000"}, {"Randomize", "0"}, {"Frames", "0"}, {"AutoPlay", "0"},
            {"FillScreen", "1"}});
        auto glowra = Process::Start(program.string(), {}, Box().Environment(X().DisplayName()),
            Box().Root() + "/unpacked-" + metafile + ".log");
        ASSERT_TRUE(WaitForFullScreenWindow(glowra->Pid())) << glowra->Output();
        // Stretched over the screen, the drawing colours the screen near its four corners. A
        // metafile that failed to play leaves them black (the message saying so stays in the
        // middle); before the window paints, the X server's white root shows there.
        const auto drawn = [](const Image& screen) {
            const int w = screen.Width(), h = screen.Height();
            const std::pair<int, int> nearCorners[] = {
                {w / 8, h / 8}, {w - w / 8, h / 8}, {w / 8, h - h / 8}, {w - w / 8, h - h / 8}};
            for (const auto& [x, y] : nearCorners) {
                const Rgb colour = screen.Pixel(x, y);
                if (colour == kBlack || colour == Rgb{255, 255, 255}) return false;
            }
            return true;
        };
        Image screen;
        const bool shown = WaitForScreen(drawn, 15s, screen);
        SaveScreenshot(screen, std::string("unpacked-") + metafile);
        EXPECT_TRUE(shown) << glowra->Output();
        EXPECT_EQ(glowra->Output().find("cannot be shown"), std::string::npos) << glowra->Output();
        ASSERT_TRUE(Key("space"));
        EXPECT_EQ(glowra->WaitForExit(10s), 0) << glowra->Output();
    }
}

} // namespace
} // namespace e2e
