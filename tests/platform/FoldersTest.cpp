/*
 * Checks the folder functions against real files, links and permissions in temporary folders:
 * listing one folder by mask, walking a tree, ordering and matching names, and resolving paths.
 * List and ListTree wrap the calls that should succeed, while the failure tests call the functions
 * directly. Those tests fill the output beforehand, because a failed call must return false, set
 * an errno value and leave the old contents alone. Refused access takes two tests: one prepares
 * folders with restricted modes, then starts the other as a child test that tries to use them.
 */
#include "platform/Folders.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>

namespace platform {
namespace {

using test::TempFolder;
using test::WriteFile;
using Names = std::vector<std::string>;

// The order of the patterns is deliberately not alphabetical, so a listing in mask order would
// show up. A .png file matches none of them.
constexpr const char* kPictureMask = "*.jpg;*.bmp;*.wmf;*.jpeg;*.ico;*.emf";

Names List(const std::string& folder, const std::string& mask)
{
    Names names;
    int error = 0;
    EXPECT_TRUE(ListFolder(folder, mask, names, error)) << "errno " << error;
    return names;
}

// Names come back relative to the folder given, with the sub-folders in front, as in
// "Alpha/c.bmp".
Names ListTree(const std::string& folder)
{
    Names names;
    int error = 0;
    EXPECT_TRUE(ListFolderTree(folder, kPictureMask, names, error)) << "errno " << error;
    return names;
}

TEST(ListFolderTree, OwnFilesFirstThenEachSubFolderInNameOrder)
{
    TempFolder temp;
    // create_directories returns true only when it makes something new, so a parent must stand
    // before its children in this list. "beta.jpg" is a folder whose name fits the mask: it must
    // be walked, not listed as a picture.
    for (const char* folder :
        {"zeta", "Alpha", "Alpha/deep", "Alpha/deep/deeper", "empty", ".hidden", "Alpha/.git", "beta.jpg"})
        ASSERT_TRUE(std::filesystem::create_directories(temp / folder)) << folder;
    for (const char* file :
        {"b.jpg", "A.JPG", "c.png", "notes.txt", ".dot.jpg", "zeta/z.bmp", "zeta/a.ico", "Alpha/deep/x.jpg",
            "Alpha/deep/deeper/y.emf", "Alpha/c.bmp", ".hidden/h.jpg", "Alpha/.git/g.jpg", "beta.jpg/inside.jpeg"})
        WriteFile(temp / file, "x");
    // Alpha, beta.jpg and zeta follow one another without regard to case, and Alpha's own c.bmp
    // comes before anything in Alpha/deep. Names starting with a dot are left out, files and
    // folders alike, and the empty folder adds nothing.
    EXPECT_EQ(
        ListTree(temp.Path()), (Names{"A.JPG", "b.jpg", "Alpha/c.bmp", "Alpha/deep/x.jpg", "Alpha/deep/deeper/y.emf",
                                   "beta.jpg/inside.jpeg", "zeta/a.ico", "zeta/z.bmp"}));
}

// Links to folders are followed, but a folder is visited once however links reach it: the loop
// back to the top and the second way into "a" add nothing.
TEST(ListFolderTree, VisitsEachFolderOnceThroughLinkLoops)
{
    TempFolder temp;
    TempFolder outside;
    ASSERT_EQ(mkdir((temp / "a").c_str(), 0755), 0);
    WriteFile(temp / "a/f.jpg", "x");
    WriteFile(temp / "top.jpg", "x");
    WriteFile(outside / "o.jpg", "x");
    std::filesystem::create_directory_symlink(temp.Path(), temp / "a/loop");
    // "b-again" sorts after "a", so the folder has already been visited under its own name when
    // the walk gets to this link.
    std::filesystem::create_directory_symlink(temp / "a", temp / "b-again");
    std::filesystem::create_directory_symlink(outside.Path(), temp / "c-outside");
    // The visit-once rule is for folders. This link to a file is listed under its own name,
    // although c-outside shows the same file again.
    std::filesystem::create_symlink(outside / "o.jpg", temp / "a/linked.jpg");
    EXPECT_EQ(ListTree(temp.Path()), (Names{"top.jpg", "a/f.jpg", "a/linked.jpg", "c-outside/o.jpg"}));
}

TEST(ListFolderTree, StopsBelowTheDeepestFolderItTakes)
{
    TempFolder temp;
    std::string folder = temp.Path();
    Names expected;
    std::string relative;
    // Depth 0 is the top folder itself, so kTreeMaxDepth + 1 files are expected, and the two
    // written deeper must be missing from the listing.
    for (int depth = 0; depth <= kTreeMaxDepth + 2; ++depth) {
        WriteFile(folder + "/p.jpg", "x");
        if (depth <= kTreeMaxDepth) expected.push_back(relative + "p.jpg");
        folder += "/d";
        relative += "d/";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    EXPECT_EQ(ListTree(temp.Path()), expected);
}

// The walk in steps gives the same listing: the folder's own files at Open, then each folder's
// files in turn; a false from the callback ends the walk there.
TEST(FolderTreeWalk, HandsOverTheTreeInListingOrderAndStopsWhenAsked)
{
    TempFolder temp;
    for (const char* folder : {"a", "a/deep", "b", "c"})
        ASSERT_TRUE(std::filesystem::create_directories(temp / folder)) << folder;
    for (const char* file : {"top2.jpg", "top1.bmp", "a/x.jpg", "a/deep/y.jpg", "a/deep/z.jpg", "b/w.jpg", "c/v.jpg"})
        WriteFile(temp / file, "x");
    // Four folders below the top hold files, so 1 stops at the first, 2 stops midway and 99 lets
    // the walk run to its end.
    for (const size_t stopAfter : {size_t{1}, size_t{2}, size_t{99}}) {
        SCOPED_TRACE(stopAfter);
        TFolderTreeWalk walk;
        Names own;
        int error = 0;
        ASSERT_TRUE(walk.Open(temp.Path(), kPictureMask, own, error)) << "errno " << error;
        EXPECT_EQ(own, (Names{"top1.bmp", "top2.jpg"}));
        std::vector<Names> handed;
        // The batch for which the callback returns false has already been handed over, so
        // stopAfter is also the number of batches received.
        walk.WalkBelow([&](Names&& files) {
            handed.push_back(std::move(files));
            return handed.size() < stopAfter;
        });
        const std::vector<Names> all = {{"a/x.jpg"}, {"a/deep/y.jpg", "a/deep/z.jpg"}, {"b/w.jpg"}, {"c/v.jpg"}};
        EXPECT_EQ(handed, std::vector<Names>(all.begin(), all.begin() + std::min(stopAfter, all.size())));
        // Only the complete walk can be compared with ListFolderTree: the files from Open followed
        // by the batches must give the same names in the same order.
        if (stopAfter == 99) {
            Names whole = own;
            for (const Names& files : handed) whole.insert(whole.end(), files.begin(), files.end());
            EXPECT_EQ(whole, ListTree(temp.Path()));
        }
    }
}

TEST(ListFolderTree, TheTopFolderFailsAsAFolderAloneDoes)
{
    TempFolder temp;
    // The entry put in beforehand shows that a failure at the top folder does not clear the
    // caller's list.
    Names names = {"kept"};
    int error = 0;
    EXPECT_FALSE(ListFolderTree(temp / "missing", kPictureMask, names, error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(names, Names{"kept"});
}

TEST(JoinPath, AddsOneSeparatorEvenAtTheRoot)
{
    EXPECT_EQ(JoinPath("/home/ann/Pictures", "a.jpg"), "/home/ann/Pictures/a.jpg");
    // The root already ends in a slash and still gets another; the stat call below proves that
    // such a path works.
    EXPECT_EQ(JoinPath("/", "a.jpg"), "//a.jpg");
    struct stat st {};
    EXPECT_EQ(stat(JoinPath("/", "etc").c_str(), &st), 0) << "Linux takes // as the root";
}

TEST(MatchesPattern, WildcardsAndCase)
{
    struct Row {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // A pattern has to cover the whole name, so "*a*b" takes "aab" but not "abba", which goes on
    // after its last b. A star may stand for nothing, as in ".jpg", while a question mark takes
    // exactly one character.
    const Row rows[] = {
        {"*.jpg", "cat.JPG", true},
        {"*.JPG", "cat.jpg", true},
        {"*.jpg", "cat.jpeg", false},
        {"*.jpg", "cat.jpg.bak", false},
        {"*.jpg", ".jpg", true},
        {"*.jpg", "a.b.jpg", true},
        {"?.bmp", "a.bmp", true},
        {"?.bmp", "ab.bmp", false},
        {"*a*b*", "xxaxxbxx", true},
        {"*a*b", "aab", true},
        {"*a*b", "abba", false},
        {"*", "anything", true},
        {"", "a", false},
        {"*.jpg ", "cat.jpg", false}, // patterns are used as written, spaces included
        {" *.jpg", " cat.jpg", true},
        {"caf\xc3\xa9.jpg", "CAF\xc3\xa9.JPG", true}, // bytes beyond ASCII compare exactly
        {"caf\xc3\xa9.jpg", "caf\xc3\x89.jpg", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(MatchesPattern(row.pattern, row.name), row.matches) << row.pattern << " vs " << row.name;
}

TEST(NameOrderLess, CaseFoldedThenByteOrder)
{
    // Letters fold to lower case, so "_" (between the two cases in ASCII) sorts before every letter.
    const Names sorted = {
        "_.jpg", "apple.jpg", "Beach.bmp", "beach.bmp", "cat.JPG", "cat.jpg", "cats.jpg", "Z.jpg", "\xc3\xa9.jpg"};
    // Each name is compared with every other and with itself, so the order must be strict: a name
    // is never less than itself. Names equal after folding fall back to bytes, which puts
    // "Beach.bmp" before "beach.bmp".
    for (size_t i = 0; i < sorted.size(); ++i)
        for (size_t j = 0; j < sorted.size(); ++j)
            EXPECT_EQ(NameOrderLess(sorted[i], sorted[j]), i < j) << sorted[i] << " vs " << sorted[j];
}

TEST(ListFolder, SortsWithoutRegardToCase)
{
    TempFolder folder;
    for (const char* name : {"cat.JPG", "Beach.bmp", "apple.jpg"}) WriteFile(folder / name, "x");
    // The mask names .jpg first, yet the listing is in name order.
    EXPECT_EQ(List(folder.Path(), kPictureMask), (Names{"apple.jpg", "Beach.bmp", "cat.JPG"}));
}

// Nearly every name here fits the mask, so it is the kind of entry that decides. A link counts as
// what it points to: one to a file is listed, one to a folder or to nothing is not.
TEST(ListFolder, ListsPlainFilesAndLinksToThemOnly)
{
    TempFolder folder;
    WriteFile(folder / "plain.jpg", "x");
    WriteFile(folder / "readonly.jpg", "x");
    chmod((folder / "readonly.jpg").c_str(), 0444);
    WriteFile(folder / ".hidden.jpg", "x");
    WriteFile(folder / "notes.txt", "x");
    mkdir((folder / "folder.jpg").c_str(), 0755);
    mkfifo((folder / "pipe.jpg").c_str(), 0644);
    ASSERT_EQ(symlink("plain.jpg", (folder / "link-to-file.jpg").c_str()), 0);
    ASSERT_EQ(symlink("folder.jpg", (folder / "link-to-folder.jpg").c_str()), 0);
    ASSERT_EQ(symlink("missing.jpg", (folder / "dangling.jpg").c_str()), 0);

    EXPECT_EQ(List(folder.Path(), kPictureMask), (Names{"link-to-file.jpg", "plain.jpg", "readonly.jpg"}));
}

TEST(ListFolder, MaskPatternsAddTheirMatchesEachTime)
{
    TempFolder folder;
    WriteFile(folder / "a.jpg", "x");
    WriteFile(folder / "b.bmp", "x");
    // The matches of all patterns are sorted together, so "*.bmp;*.jpg" still gives a.jpg first,
    // and the two entries of a doubly matched file stand side by side.
    const struct {
        const char* mask;
        Names expected;
    } rows[] = {
        {"*.jpg;a*", {"a.jpg", "a.jpg"}}, // a file that two patterns match is listed twice
        {"*.jpg;*.jpg", {"a.jpg", "a.jpg"}},
        {"*.bmp;*.jpg", {"a.jpg", "b.bmp"}},
        {"*.jpg;;", {"a.jpg"}}, // empty patterns match nothing
        {"", {}},
        {"*.gif", {}},
    };
    for (const auto& row : rows) EXPECT_EQ(List(folder.Path(), row.mask), row.expected) << "mask " << row.mask;
}

TEST(ListFolder, ErrorsCarryErrnoAndKeepTheOldListing)
{
    TempFolder folder;
    WriteFile(folder / "file.jpg", "x");
    // A plain file given as the folder is ENOTDIR, while an empty path is reported like a missing
    // one.
    const struct {
        std::string path;
        int error;
    } rows[] = {
        {folder / "missing", ENOENT},
        {folder / "file.jpg", ENOTDIR},
        {"", ENOENT},
    };
    for (const auto& row : rows) {
        Names names = {"kept"};
        int error = 0;
        EXPECT_FALSE(ListFolder(row.path, "*", names, error)) << row.path;
        EXPECT_EQ(error, row.error) << row.path;
        EXPECT_EQ(names, Names{"kept"});
    }
}

// A large folder is listed whole and in order; how fast is bench_catalogue's business.
TEST(ListFolder, HundredThousandFilesAreListedWholeInNameOrder)
{
    constexpr int kFiles = 100000;
    TempFolder folder;
    // 7919 shares no factor with 100000, so i * 7919 % kFiles gives each number once and no two
    // files collide. For example, i = 1 makes Pic7919.JPG and i = 3 makes pic23757.JPG. The
    // largest product, about 792 million, still fits an int.
    for (int i = 0; i < kFiles; ++i) {
        // Mixed case and a spread of names, so the sort has real work to do.
        const std::string name =
            (i % 3 ? "Pic" : "pic") + std::to_string(i * 7919 % kFiles) + (i % 2 ? ".JPG" : ".jpg");
        const int fd = open((folder / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        // Closed at once, since a hundred thousand open descriptors would exceed the usual limit
        // for a process.
        close(fd);
    }
    const Names names = List(folder.Path(), kPictureMask);

    EXPECT_EQ(names.size(), static_cast<size_t>(kFiles));
    EXPECT_TRUE(std::is_sorted(
        names.begin(), names.end(), [](const std::string& a, const std::string& b) { return NameOrderLess(a, b); }));
}

TEST(ResolveFolder, GivesTheCanonicalAbsoluteForm)
{
    TempFolder temp;
    std::string base; // the temp folder itself may sit behind a link
    int error = 0;
    // The expected paths below are built on this resolved base; built on temp.Path() they would
    // fail wherever the temporary folder is reached through a link.
    ASSERT_TRUE(ResolveFolder(temp.Path(), base, error));
    mkdir((temp / "pics").c_str(), 0755);
    symlink("pics", (temp / "link").c_str());

    // Trailing and doubled slashes, dots and links all lead to one spelling, so two resolved paths
    // can be compared as text.
    const struct {
        std::string path;
        std::string expected;
    } rows[] = {
        {temp / "pics", base + "/pics"},
        {temp / "pics/", base + "/pics"},
        {temp / "pics//./", base + "/pics"},
        {temp / "pics/../pics", base + "/pics"},
        {temp / "link", base + "/pics"},
        {"/", "/"},
        {"//", "/"},
    };
    for (const auto& row : rows) {
        std::string out;
        EXPECT_TRUE(ResolveFolder(row.path, out, error)) << row.path;
        EXPECT_EQ(out, row.expected) << row.path;
    }
}

TEST(ResolveFolder, TakesARelativePathAgainstTheCurrentDirectory)
{
    TempFolder temp;
    mkdir((temp / "pics").c_str(), 0755);
    const std::string previous = std::filesystem::current_path();
    ASSERT_EQ(chdir(temp.Path().c_str()), 0);
    std::string relative, viaParent, absolute;
    int error = 0;
    // The current directory belongs to the whole process. The results are therefore only collected
    // here and checked after the old directory is back, so that a failed assertion cannot leave
    // later tests in the wrong place.
    const bool ok = ResolveFolder("pics", relative, error) && ResolveFolder("pics/../pics/", viaParent, error)
                    && ResolveFolder(temp / "pics", absolute, error);
    ASSERT_EQ(chdir(previous.c_str()), 0);
    ASSERT_TRUE(ok);
    EXPECT_EQ(relative, absolute);
    EXPECT_EQ(viaParent, absolute);
    // Equality alone would also hold if all three came back relative.
    EXPECT_EQ(relative.front(), '/');
}

TEST(ResolveFolder, ErrorsCarryErrno)
{
    TempFolder temp;
    WriteFile(temp / "file.jpg", "x");
    symlink("missing", (temp / "dangling").c_str());
    // The dangling link itself exists, but resolving follows it to a missing target, hence ENOENT.
    // A file stays ENOTDIR with or without a slash after it.
    const struct {
        std::string path;
        int error;
    } rows[] = {
        {"", ENOENT},
        {temp / "missing", ENOENT},
        {temp / "dangling", ENOENT},
        {temp / "file.jpg", ENOTDIR},
        {temp / "file.jpg/", ENOTDIR},
    };
    for (const auto& row : rows) {
        std::string out = "kept";
        int error = 0;
        EXPECT_FALSE(ResolveFolder(row.path, out, error)) << row.path;
        EXPECT_EQ(error, row.error) << row.path;
        EXPECT_EQ(out, "kept");
    }
}

// Run as nobody by the next test: folders that cannot be entered or read.
TEST(FoldersAsNobody, DISABLED_RefusedAccess)
{
    // The parent test passes its temporary folder as the argument. The DISABLED_ prefix keeps this
    // test out of ordinary runs, where no such folder has been prepared.
    const std::string base = test::ChildArgument();
    ASSERT_FALSE(base.empty());
    std::string out;
    Names names;
    int error = 0;
    // Mode 0600 allows reading but not searching, and a folder cannot be entered without search
    // permission.
    EXPECT_FALSE(ResolveFolder(base + "/no-search", out, error));
    EXPECT_EQ(error, EACCES);
    // Entering needs search permission only: a folder that cannot be read can still be entered,
    // and its listing holds what could be read of it, nothing.
    EXPECT_TRUE(ResolveFolder(base + "/no-read", out, error));
    // Cleared so that the check below shows a successful call reporting no error. The old names
    // must go here, unlike after a failure, because an empty listing is a valid result.
    error = 0;
    names = {"left over"};
    EXPECT_TRUE(ListFolder(base + "/no-read", "*", names, error));
    EXPECT_EQ(names, Names{});
    EXPECT_EQ(error, 0);
    // A folder that can be neither entered nor read stays an error.
    names = {"left over"};
    EXPECT_FALSE(ListFolder(base + "/closed", "*", names, error));
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(names, Names{"left over"});
    // Below the top folder, one that cannot be entered or read is skipped, and the walk goes on.
    error = 0;
    // The base folder also holds no-search, no-read and closed, each with an a.jpg inside, yet
    // only the one in "open" appears and error stays 0.
    EXPECT_TRUE(ListFolderTree(base, "*.jpg", names, error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(names, (Names{"open/a.jpg"}));
}

TEST(Folders, RefusedAccessIsAnErrorUnlessTheFolderCanBeEntered)
{
    TempFolder temp("glowra-test", "/tmp");
    // The child may run as another user, who needs to read and search this folder to reach those
    // inside.
    chmod(temp.Path().c_str(), 0755);
    // For the owner, 0600 lacks search, 0300 lacks read and 0200 lacks both; "open" is the folder
    // that must still work.
    for (const auto& [name, mode] : {std::pair{"no-search", 0600}, std::pair{"no-read", 0300},
             std::pair{"closed", 0200}, std::pair{"open", 0755}}) {
        // Created with full owner rights so that a.jpg can be written; the restricted mode comes
        // last, as it would block that write for an ordinary user.
        ASSERT_EQ(mkdir((temp / name).c_str(), 0700), 0);
        WriteFile(temp / name + "/a.jpg", "x");
        // Root is not held back by these modes, so the child runs as nobody. It must own the
        // folders for the owner bits to apply: as a stranger it would have no rights in no-read
        // and could not enter it.
        if (test::RunningAsRoot()) {
            ASSERT_EQ(chown((temp / name).c_str(), test::kNobody, test::kNobody), 0);
        }
        chmod((temp / name).c_str(), static_cast<mode_t>(mode));
    }
    std::string output;
    EXPECT_TRUE(test::RunChildTest("FoldersAsNobody.DISABLED_RefusedAccess", temp.Path(), output)) << output;
}

} // namespace
} // namespace platform
