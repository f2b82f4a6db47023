// The patch's picture written by the writer itself, with no program started, so that the Windows
// tree under wine checks it too: the built-in patches as DOT that Graphviz reads back and as
// well-formed SVG, PNG drawn or plainly refused, and a file that is replaced, not appended to.
// Each case lays out at most one graph: Graphviz's text layout keeps a pointer into the font
// cache of a context already freed, so a second context in one process reads freed memory (the
// tool draws once per run; ctest runs each case in a process of its own).
#include <graphviz/cgraph.h>
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "PatchGraph.h"
#include "PatchTool.h"
#include "core/COpGraph.h"

// Graphviz runs inside this program, not in a tool it starts: what the tool's runs are told to
// pass over (graphviz-leaks.supp, graphviz-races.supp) the sanitizers read from here.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libgvc.so\nleak:libfontconfig.so\n";
}
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libfontconfig.so\nrace:libglib-2.0.so\nrace:libpango\nrace:libcairo.so\n"
           "race:libharfbuzz.so\ncalled_from_lib:libfontconfig.so\n";
}

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class GraphWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name =
            std::string("vornik-graph-") + test->test_suite_name() + "-" + test->name();
        for (char& c : name)
            if (c == '/')
                c = '-';
        folder = fs::temp_directory_path() / name;
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // The named built-in patch traced for a second, as `vornik-patch graph` traces it.
    CPatchGraph Trace(const std::string& patch)
    {
        std::string text;
        EXPECT_TRUE(ReadPatch(patch, text));
        const CPatchClassNames names(gOpGraph);
        EXPECT_TRUE(LoadPatch(patch, text));
        gOpGraph.ResetAll();
        gOpGraph.UpdateAll();
        return TracePatchGraph(gOpGraph, names, text, 44100);
    }

    // The files left in the folder besides the ones expected: a partial file must not stay.
    std::set<std::string> Files() const
    {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    fs::path folder;
};

class GraphWriterDot : public GraphWriter, public ::testing::WithParamInterface<const char*> {};

TEST_P(GraphWriterDot, DotIsReadBackWithEveryOperator)
{
    const CPatchGraph picture = Trace(GetParam());
    const fs::path dot = folder / "patch.dot";
    std::string error;
    ASSERT_TRUE(WritePatchGraph(gOpGraph, picture, dot.string(), error)) << error;
    EXPECT_EQ(Files(), std::set<std::string>{"patch.dot"});

    FILE* in = std::fopen(dot.string().c_str(), "rb");
    ASSERT_NE(in, nullptr);
    Agraph_t* g = agread(in, nullptr);
    std::fclose(in);
    ASSERT_NE(g, nullptr) << Slurp(dot).substr(0, 400);
    // Every operator but a constant is a node named by its identifier (a constant read by many
    // slots is a line beside its readers instead).
    const std::string text = Slurp(dot);
    const std::vector<COp*>& ops = gOpGraph.Ops();
    for (size_t k = 0; k < ops.size(); ++k) {
        char name[24];
        std::snprintf(name, sizeof name, "op_%x", ops[k]->id);
        if (picture.classNames[k] != "COpValue") {
            EXPECT_NE(text.find(name), std::string::npos) << name;
        }
    }
    EXPECT_GE(agnnodes(g), 3);
    EXPECT_GE(agnedges(g), 2);
    agclose(g);
}

class GraphWriterSvg : public GraphWriter, public ::testing::WithParamInterface<const char*> {};

TEST_P(GraphWriterSvg, SvgIsWellFormedWithBothTaps)
{
    const CPatchGraph picture = Trace(GetParam());
    const fs::path svg = folder / "patch.svg";
    std::string error;
    ASSERT_TRUE(WritePatchGraph(gOpGraph, picture, svg.string(), error)) << error;
    EXPECT_EQ(Files(), std::set<std::string>{"patch.svg"});

    TiXmlDocument document;
    const std::string text = Slurp(svg);
    document.Parse(text.c_str());
    ASSERT_FALSE(document.Error()) << document.ErrorDesc() << " at row " << document.ErrorRow();
    const TiXmlElement* root = document.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Value(), "svg");
    int nodes = 0, taps = 0;
    // The drawing's groups: one per node, the taps marked by their class.
    for (const TiXmlElement* top = root->FirstChildElement("g"); top;
         top = top->NextSiblingElement("g"))
        for (const TiXmlElement* g = top->FirstChildElement("g"); g;
             g = g->NextSiblingElement("g")) {
            const std::string cls = g->Attribute("class") ? g->Attribute("class") : "";
            nodes += cls.rfind("node", 0) == 0;
            taps += cls == "node tap";
        }
    EXPECT_GE(nodes, 3);
    EXPECT_EQ(taps, 2);
}

std::string PatchName(const ::testing::TestParamInfo<const char*>& info)
{
    return std::string(info.param).substr(8);
}
// The music is the largest patch; laid out, it is also the slowest to draw (seconds in a sanitized
// build), and its DOT already holds every node the SVG would.
INSTANTIATE_TEST_SUITE_P(Builtins, GraphWriterDot,
                         ::testing::Values("builtin:effect0", "builtin:effect3", "builtin:music"),
                         PatchName);
INSTANTIATE_TEST_SUITE_P(Builtins, GraphWriterSvg,
                         ::testing::Values("builtin:effect0", "builtin:effect3"), PatchName);

// PNG needs a renderer a static Graphviz may not have: it is drawn, or refused naming the formats
// that are, and no file is left either way it fails.
TEST_F(GraphWriter, PngIsDrawnOrRefusedNamingTheOthers)
{
    const CPatchGraph picture = Trace("builtin:effect0");
    const fs::path png = folder / "patch.png";
    std::string error;
    if (WritePatchGraph(gOpGraph, picture, png.string(), error)) {
        EXPECT_EQ(Slurp(png).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    } else {
        EXPECT_NE(error.find("png"), std::string::npos) << error;
        EXPECT_NE(error.find(".svg"), std::string::npos) << error;
        EXPECT_NE(error.find(".dot"), std::string::npos) << error;
        EXPECT_TRUE(Files().empty());
    }
}

TEST_F(GraphWriter, AFileIsReplacedAndAMissingFolderRefused)
{
    const CPatchGraph picture = Trace("builtin:effect0");
    struct {
        const char* name;
        const char* start;
    } const kCases[] = {{"old.dot", "digraph"}, {"old.svg", "<?xml"}};
    for (const auto& c : kCases) {
        const fs::path target = folder / c.name;
        std::ofstream(target, std::ios::binary) << std::string(200000, 'x');
        std::string error;
        ASSERT_TRUE(WritePatchGraph(gOpGraph, picture, target.string(), error))
            << c.name << ": " << error;
        const std::string text = Slurp(target);
        EXPECT_EQ(text.rfind(c.start, 0), 0u) << c.name;
        EXPECT_EQ(text.find("xxxx"), std::string::npos) << c.name;
    }
    EXPECT_EQ(Files(), (std::set<std::string>{"old.dot", "old.svg"}));

    for (const char* name : {"none/patch.dot", "none/patch.svg"}) {
        std::string error;
        EXPECT_FALSE(WritePatchGraph(gOpGraph, picture, (folder / name).string(), error)) << name;
        EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    }
    EXPECT_FALSE(fs::exists(folder / "none"));
}

}  // namespace
