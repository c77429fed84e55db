// The direction of dependencies between the tree's folders, read from the quoted includes: each
// product folder reaches only the folders below it, platform/ stays free of Qt, the decoding core
// free of widgets, and no two folders use each other, however indirectly.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

struct SourceFile {
    std::string path; // relative to the tree's root, with '/'
    std::string text;
};

// What a folder may include besides itself; the longest matching prefix decides. Folders not
// listed (tests/, bench/, tools/) sit on top and may include anything.
const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"platform", {}},
    {"vcl/picture", {"platform", "vcl/Exceptions.h"}},
    {"vcl", {"platform"}},
    {"main", {"vcl", "platform"}},
    {"splash", {"main", "vcl", "platform"}},
    {"preview", {"vcl", "platform"}},
    {"launch", {"main", "splash", "preview", "vcl", "platform"}},
};

// Folders whose code goes into the program: the graph of their uses must have no cycle.
const std::vector<std::string> kProductFolders = {"platform", "vcl", "main", "splash", "preview", "launch"};

std::string LayerOf(const std::string& path)
{
    std::string best;
    for (const auto& [layer, allowed] : kMayInclude)
        if ((path == layer || path.starts_with(layer + "/")) && layer.size() > best.size()) best = layer;
    return best;
}

std::string TopFolder(const std::string& path)
{
    return path.substr(0, path.find('/'));
}

bool Within(const std::string& path, const std::string& prefix)
{
    return path == prefix || path.starts_with(prefix + "/");
}

struct Include {
    int line;
    std::string header;
    bool quoted;
};

std::vector<Include> IncludesOf(const std::string& text)
{
    static const std::regex directive(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
    std::vector<Include> includes;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::smatch match;
        if (std::regex_search(line, match, directive)) includes.push_back({number, match[2], match[1] == "\""});
    }
    return includes;
}

// A Qt header by its name: <QImage>, <QtEndian>, <QtWidgets/QWidget>.
bool IsQtHeader(const std::string& header)
{
    return header.size() > 1 && header[0] == 'Q'
           && (std::isupper(static_cast<unsigned char>(header[1])) || header[1] == 't');
}

bool IsQtWidgetHeader(const std::string& header, const fs::path& widgetHeaders)
{
    if (header.starts_with("QtWidgets/") || header == "QtWidgets") return true;
    return IsQtHeader(header) && fs::exists(widgetHeaders / header);
}

// Every include that goes against the layers, as "file:line: why".
std::vector<std::string> LayeringViolations(const std::vector<SourceFile>& files, const fs::path& widgetHeaders)
{
    std::vector<std::string> violations;
    for (const SourceFile& file : files) {
        const std::string layer = LayerOf(file.path);
        if (layer.empty()) continue;
        for (const Include& include : IncludesOf(file.text)) {
            const std::string where = file.path + ":" + std::to_string(include.line) + ": ";
            if (!include.quoted) {
                if (Within(layer, "platform") && IsQtHeader(include.header))
                    violations.push_back(where + "platform/ uses no Qt: <" + include.header + ">");
                else if (Within(layer, "vcl/picture") && IsQtWidgetHeader(include.header, widgetHeaders))
                    violations.push_back(where + "the decoding core uses no widget: <" + include.header + ">");
                continue;
            }
            if (Within(include.header, layer)) continue;
            const auto& allowed = kMayInclude.at(layer);
            const bool permitted = std::any_of(allowed.begin(), allowed.end(),
                [&](const std::string& below) { return Within(include.header, below); });
            if (!permitted) violations.push_back(where + layer + "/ may not include \"" + include.header + "\"");
        }
    }
    return violations;
}

// A cycle among the product folders' uses, as "a -> b -> a"; empty when there is none.
std::string FolderCycle(const std::vector<SourceFile>& files)
{
    std::map<std::string, std::set<std::string>> uses;
    for (const SourceFile& file : files) {
        const std::string from = TopFolder(file.path);
        for (const Include& include : IncludesOf(file.text)) {
            const std::string to = TopFolder(include.header);
            if (include.quoted && to != from && include.header.find('/') != std::string::npos) uses[from].insert(to);
        }
    }
    std::map<std::string, int> state; // 1: on the path being walked, 2: done
    std::vector<std::string> path;
    std::string cycle;
    std::function<bool(const std::string&)> walk = [&](const std::string& folder) {
        state[folder] = 1;
        path.push_back(folder);
        for (const std::string& next : uses[folder]) {
            if (state[next] == 1) {
                for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it) cycle += *it + " -> ";
                cycle += next;
                return true;
            }
            if (state[next] == 0 && walk(next)) return true;
        }
        path.pop_back();
        state[folder] = 2;
        return false;
    };
    for (const std::string& folder : kProductFolders)
        if (state[folder] == 0 && walk(folder)) return cycle;
    return {};
}

std::vector<SourceFile> ReadTree(const fs::path& root)
{
    std::vector<SourceFile> files;
    for (const std::string& folder : kProductFolders) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
            std::ifstream in(entry.path());
            std::ostringstream text;
            text << in.rdbuf();
            files.push_back({fs::relative(entry.path(), root).generic_string(), text.str()});
        }
    }
    return files;
}

TEST(Layering, TheTreeIncludesOnlyDownwards)
{
    const std::vector<SourceFile> files = ReadTree(GLOWRA_SOURCE_DIR);
    ASSERT_GT(files.size(), 100u) << "the tree was not found under " << GLOWRA_SOURCE_DIR;
    const std::vector<std::string> violations = LayeringViolations(files, GLOWRA_QT_WIDGETS_HEADERS);
    std::string report;
    for (const std::string& violation : violations) report += violation + "\n";
    EXPECT_TRUE(violations.empty()) << report;
    EXPECT_EQ(FolderCycle(files), "");
}

// The check itself, on a small tree that breaks each rule once beside includes that keep them.
TEST(Layering, EachBreachIsNamedWithItsPlace)
{
    const std::vector<SourceFile> files = {
        {"platform/Store.cpp", "#include \"platform/Store.h\"\n#include <string>\n#include <QString>\n"},
        {"vcl/Forms.cpp", "#include \"vcl/Forms.h\"\n#include \"platform/Store.h\"\n\n#include \"main/Main.h\"\n"},
        {"vcl/picture/Jpeg.cpp", "#include \"vcl/Exceptions.h\"\n#include <QImage>\n#include <QWidget>\n"
                                 "#include \"vcl/Forms.h\"\n"},
        {"main/Main.cpp", "#include \"main/Main.h\"\n#include \"splash/Splash.h\"\n"},
        {"splash/Splash.cpp", "#include \"main/Main.h\"\n"},
        {"preview/Preview.cpp", "  #  include \"launch/Entry.h\"\n"},
    };
    EXPECT_EQ(LayeringViolations(files, GLOWRA_QT_WIDGETS_HEADERS),
        (std::vector<std::string>{
            "platform/Store.cpp:3: platform/ uses no Qt: <QString>",
            "vcl/Forms.cpp:4: vcl/ may not include \"main/Main.h\"",
            "vcl/picture/Jpeg.cpp:3: the decoding core uses no widget: <QWidget>",
            "vcl/picture/Jpeg.cpp:4: vcl/picture/ may not include \"vcl/Forms.h\"",
            "main/Main.cpp:2: main/ may not include \"splash/Splash.h\"",
            "preview/Preview.cpp:1: preview/ may not include \"launch/Entry.h\"",
        }));
    EXPECT_EQ(FolderCycle(files), "main -> splash -> main");
    EXPECT_EQ(FolderCycle({files[0], files[1], files[4]}), "");
}

} // namespace
