// `vornik-patch graph` driven as a user drives it; its DOT is read back with Graphviz's own parser.
#include <graphviz/cgraph.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ToolRun.h"

namespace {

namespace fs = std::filesystem;

using CResult = test::CToolResult;
using test::Slurp;

// A phase accumulator closes a loop with no delay operator: the tap pulls the Mul, the Mul the
// Add, the Add its Nop, and the Nop reads the Add again while the Add is still being computed.
// Line 3 carries a label that needs escaping; the Mul at 40 lacks a mandatory input and nothing
// reads it.
const char* const kLoopPatch =
    " :COpNop::1::1:30:::1:::::\n"
    ":COpNop::2::1:30:::1:::::\n"
    ":COpAdd:ph\"a\\N:10:10:2:11:::3:::1:::::\n"
    ":COpValue::3:c::1:0.0625::::\n"
    ":COpNop::11::1:10:::1:::::\n"
    ":COpValue::21:c::1:0.5::::\n"
    ":COpMul::30:10:2:10:::21:::1:::::\n"
    ":COpMul::40:10:2:21:::0:::1:::::\n";

// A patch the size of a piece of music: 64 products of two constants summed by a tree of adders.
std::string BigPatch()
{
    // Identifiers are handed out upwards from 0x11, which keeps them clear of 1 and 2, the two
    // taps.
    uint32_t next = 0x10;
    std::ostringstream body;
    std::vector<uint32_t> level;
    for (int k = 0; k < 64; ++k) {
        // Each round takes three identifiers: the first round gives a = 0x11, b = 0x12 and m =
        // 0x13.
        const uint32_t a = ++next, b = ++next, m = ++next;
        // Identifiers are written in hex but the constant k + 1 in decimal, so the base is
        // switched in the middle of the line. The stream is left in hex, which the adder lines
        // further down rely on.
        body << std::hex << ":COpValue::" << a << ":c::1:" << std::dec << k + 1 << "::::\n"
             << std::hex << ":COpValue::" << b << ":c::1:0.5::::\n"
             << ":COpMul::" << m << ":10:2:" << a << ":::" << b << ":::1:::::\n";
        level.push_back(m);
    }
    // Each pass adds neighbours in pairs and halves the level: 64, 32, 16, 8, 4, 2, 1, which makes
    // 63 adders. The number of products must stay a power of two, because level[k + 1] is read
    // without a check and an odd level would run past its end.
    while (level.size() > 1) {
        std::vector<uint32_t> sums;
        for (size_t k = 0; k < level.size(); k += 2) {
            const uint32_t s = ++next;
            body << ":COpAdd::" << s << ":10:2:" << level[k] << ":::" << level[k + 1]
                 << ":::1:::::\n";
            sums.push_back(s);
        }
        level = sums;
    }
    // The taps come first in the text but read the root of the tree, which is known only once the
    // adders are built; hence the separate stream for the body.
    std::ostringstream text;
    text << std::hex << ":COpNop::1::1:" << level[0] << ":::1:::::\n"
         << ":COpNop::2::1:" << level[0] << ":::1:::::\n"
         << body.str();
    return text.str();
}

struct CEdge {
    std::string tail, head, label, style, cls;
};

// The graph as Graphviz reads it back.
struct CParsed {
    // Stays false when Graphviz cannot parse the text, which tells a syntax error from a graph
    // that is merely empty.
    bool ok = false;
    std::map<std::string, std::string> labels;  // node name -> label
    std::map<std::string, std::string> classes;  // node name -> class
    std::vector<CEdge> edges;
};

// agget gives null for an attribute the graph never declares; that becomes an empty string, so a
// missing class or style compares equal to "".
std::string Attr(void* object, const char* name)
{
    const char* value = agget(object, const_cast<char*>(name));
    return value ? value : "";
}

CParsed ReadDot(const std::string& dot)
{
    CParsed parsed;
    Agraph_t* g = agmemread(dot.c_str());
    if (!g)
        return parsed;
    parsed.ok = true;
    for (Agnode_t* n = agfstnode(g); n; n = agnxtnode(g, n)) {
        parsed.labels[agnameof(n)] = Attr(n, "label");
        parsed.classes[agnameof(n)] = Attr(n, "class");
        // Only outgoing edges are walked, so each edge is met once, at its tail. Walking all edges
        // of each node would list them twice.
        for (Agedge_t* e = agfstout(g, n); e; e = agnxtout(g, e))
            parsed.edges.push_back({agnameof(agtail(e)), agnameof(aghead(e)), Attr(e, "label"),
                                    Attr(e, "style"), Attr(e, "class")});
    }
    // Names and attributes belong to the graph and go with it; by now they have been copied into
    // strings.
    agclose(g);
    return parsed;
}

// A sanitizer's options variable: its own options and a suppressions file.
std::pair<std::string, std::string> Suppressing(const char* name, const char* file)
{
    const char* options = std::getenv(name);
    return {name, (options && *options ? std::string(options) + ":" : "") + "suppressions=" + file +
                      ":print_suppressions=0"};
}

class PatchGraph : public test::CToolTest {
protected:
    CResult Run(const std::string& args)
    {
        // Under the sanitizers, the caches and the font thread of Graphviz's renderers are not
        // the tool's leaks and races.
        return RunTool({Suppressing("LSAN_OPTIONS", GRAPHVIZ_LEAKS),
                        Suppressing("TSAN_OPTIONS", GRAPHVIZ_RACES)},
                       args);
    }
};

const char* const kArrow = "\xe2\x86\x92";

// The source's output comes first and the reader's input slot second, both counted from 0:
// EdgeLabel(0, 1) marks output 0 feeding a reader's second input.
std::string EdgeLabel(int out, int slot)
{
    return std::to_string(out) + kArrow + std::to_string(slot);
}

TEST_F(PatchGraph, FeedbackCutIsTheReadThatReentersTheLoop)
{
    const CResult r = Run("graph " + Write("loop.txt", kLoopPatch).string());
    ASSERT_EQ(r.status, 0) << r.err;
    const CParsed g = ReadDot(r.out);
    ASSERT_TRUE(g.ok) << r.out;

    EXPECT_EQ(g.labels.size(), 8u);
    // agget returns a label with its line breaks still written as a backslash and an n, hence the
    // doubled backslashes here.
    EXPECT_EQ(g.labels.at("op_1"), "COpNop\\nid 1\\nleft tap");
    EXPECT_EQ(g.labels.at("op_2"), "COpNop\\nid 2\\nright tap");
    EXPECT_EQ(g.classes.at("op_1"), "tap");
    // The label as it stands in the text: the quote and the backslash are not Graphviz's.
    EXPECT_EQ(g.labels.at("op_10"), "COpAdd\\n\"ph\"a\\\\N\"\\nid 10");
    // A constant is labelled with its value in place of its class name.
    EXPECT_EQ(g.labels.at("op_3"), "0.0625\\nid 3");
    EXPECT_EQ(g.labels.at("op_40"), "COpMul\\nid 40\\ninvalid");
    EXPECT_EQ(g.classes.at("op_40"), "invalid");

    // Every connected slot, once, as source -> reader with OUT->SLOT.
    std::multiset<std::string> edges, feedback, unread;
    // Multisets rather than sets, so that an edge drawn twice makes the comparison fail instead of
    // vanishing.
    for (const CEdge& e : g.edges) {
        const std::string text = e.tail + ">" + e.head + " " + e.label;
        edges.insert(text);
        if (e.cls == "feedback") {
            feedback.insert(text);
            EXPECT_EQ(e.style, "dashed") << text;
        } else if (e.cls == "unread") {
            unread.insert(text);
            EXPECT_EQ(e.style, "dotted") << text;
        } else {
            // An ordinary edge must carry no style, so dashed and dotted stay reserved for the two
            // special classes.
            EXPECT_EQ(e.style, "") << text;
        }
    }
    const std::multiset<std::string> expected = {
        "op_30>op_1 " + EdgeLabel(0, 0),  "op_30>op_2 " + EdgeLabel(0, 0),
        "op_11>op_10 " + EdgeLabel(0, 0), "op_3>op_10 " + EdgeLabel(0, 1),
        "op_10>op_11 " + EdgeLabel(0, 0), "op_10>op_30 " + EdgeLabel(0, 0),
        "op_21>op_30 " + EdgeLabel(0, 1), "op_21>op_40 " + EdgeLabel(0, 0),
    };
    // Eight edges for eight connected slots: one for each of the three Nops, two for the Add, two
    // for the Mul at 30 and one for the Mul at 40, whose second input has source 0 and so draws
    // nothing.
    EXPECT_EQ(edges, expected);
    // Tap 1 pulls 30, which pulls 10, which pulls 11, which reads 10 while it is still being
    // computed. Only that last read closes the loop; the edge from 11 to 10 is an ordinary one.
    EXPECT_EQ(feedback, (std::multiset<std::string>{"op_10>op_11 " + EdgeLabel(0, 0)}));
    // No tap leads to the Mul at 40, so its read of 21 never happens, while the read of the same
    // constant by 30 does.
    EXPECT_EQ(unread, (std::multiset<std::string>{"op_21>op_40 " + EdgeLabel(0, 0)}));
}

TEST_F(PatchGraph, DotIsReadByGraphvizAndFilesAreRendered)
{
    const fs::path patch = Write("loop.txt", kLoopPatch);
    // The ending of the file name selects the format, and the upper-case PNG shows that case does
    // not matter.
    const fs::path dot = dir / "loop.dot", svg = dir / "loop.svg", png = dir / "loop.PNG";
    ASSERT_EQ(Run("graph " + patch.string() + " -o " + dot.string()).status, 0);
    // Writing to a .dot file must give the same bytes as writing to standard output.
    EXPECT_EQ(Slurp(dot), Run("graph " + patch.string()).out);
    // The dot program reads what the tool wrote.
    const std::string check =
        "dot -Tcanon " + dot.string() + " >/dev/null 2>" + (dir / "dot.err").string();
    // Graphviz's command-line program may not be installed; the check is then left out rather than
    // failed.
    if (std::system("command -v dot >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(check.c_str()), 0) << Slurp(dir / "dot.err");
    }

    const CResult s = Run("graph " + patch.string() + " -o " + svg.string());
    ASSERT_EQ(s.status, 0) << s.err;
    const std::string picture = Slurp(svg);
    EXPECT_EQ(picture.rfind("<?xml", 0), 0u);
    // Graphviz titles an edge TAIL->HEAD and writes the arrow in SVG as &#45;&gt;, so the search
    // has to use that escaped form.
    for (const char* text : {"<title>op_10&#45;&gt;op_11</title>", "class=\"edge feedback\"",
                             ">left tap<", ">right tap<", ">invalid<", ">0.0625<"})
        EXPECT_NE(picture.find(text), std::string::npos) << text;

    const CResult p = Run("graph " + patch.string() + " -o " + png.string());
    ASSERT_EQ(p.status, 0) << p.err;
    // The first eight bytes are the fixed signature of a PNG file.
    EXPECT_EQ(Slurp(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
    // After all the renders, nothing named as partial output may be left behind. The search covers
    // the whole path, and the folder contains the test's name, so that name must not contain the
    // word either.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().string().find("partial"), std::string::npos) << entry.path();
}

TEST_F(PatchGraph, EveryOperatorAndConnectionOfLargePatchesAppears)
{
    struct CCase {
        std::string name, patch;
        size_t operators, connections;
    };
    // The generated patch has 64 × 3 operators for the products, 63 adders and 2 taps, 257 in all.
    // Its connections are two inputs for each product and each adder and one for each tap: 128 +
    // 126 + 2 = 256.
    const CCase cases[] = {
        {"builtin:effect0", "builtin:effect0", 20, 23},
        {"music-sized", Write("big.txt", BigPatch()).string(), 257, 2 * 64 + 2 * 63 + 2},
    };
    for (const CCase& c : cases) {
        // A few beats' worth of samples is enough to see the order of the reads.
        const CResult r = Run("graph " + c.patch + " --ticks 2000");
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        const CParsed g = ReadDot(r.out);
        ASSERT_TRUE(g.ok) << c.name;
        EXPECT_EQ(g.labels.size(), c.operators) << c.name;
        EXPECT_EQ(g.edges.size(), c.connections) << c.name;
        size_t feedback = 0;
        for (const CEdge& e : g.edges)
            feedback += e.cls == "feedback";
        // The generated patch is a tree and the effect has no loop either, so a feedback edge here
        // would mean that the order of reads was misjudged.
        EXPECT_EQ(feedback, 0u) << c.name;

        // The rendered picture names every operator and every connection.
        const fs::path svg = dir / "picture.svg";
        ASSERT_EQ(Run("graph " + c.patch + " --ticks 2000 -o " + svg.string()).status, 0) << c.name;
        const std::string picture = Slurp(svg);
        for (const auto& [name, label] : g.labels)
            EXPECT_NE(picture.find("<title>" + name + "</title>"), std::string::npos)
                << c.name << " " << name;
        for (const CEdge& e : g.edges)
            EXPECT_NE(picture.find("<title>" + e.tail + "&#45;&gt;" + e.head + "</title>"),
                      std::string::npos)
                << c.name << " " << e.tail << " " << e.head;
    }
}

// A constant that many slots read is written beside each reader instead of sending an arrow to
// each: 0.5 (id 3) is read five times and once by a reader never computed; 2 (id 4) is read four
// times and keeps its node and its arrows.
TEST_F(PatchGraph, SharedConstantsAreWrittenBesideTheirReaders)
{
    const char* const shared =
        " :COpNop::1::1:17:::1:::::\n"
        ":COpNop::2::1:17:::1:::::\n"
        ":COpValue::3:c::1:0.5::::\n"
        ":COpValue::4:c::1:2::::\n"
        ":COpMul::10:10:2:3:::3:::1:::::\n"
        ":COpMul::11:10:2:3:::10:::1:::::\n"
        ":COpMul::12:10:2:11:::3:::1:::::\n"
        ":COpMul::13:10:2:12:::3:::1:::::\n"
        ":COpMul::14:10:2:13:::4:::1:::::\n"
        ":COpMul::15:10:2:14:::4:::1:::::\n"
        ":COpMul::16:10:2:15:::4:::1:::::\n"
        ":COpMul::17:10:2:16:::4:::1:::::\n"
        ":COpMul::40:10:2:3:::0:::1:::::\n";
    const CResult r = Run("graph " + Write("shared.txt", shared).string());
    ASSERT_EQ(r.status, 0) << r.err;
    const CParsed g = ReadDot(r.out);
    ASSERT_TRUE(g.ok) << r.out;

    EXPECT_EQ(g.labels.count("op_3"), 0u);
    EXPECT_EQ(g.labels.count("op_4"), 1u);
    const std::map<std::string, std::string> tables = {
        {"op_10_constants", "0-1: 0.5 0.5\\l"}, {"op_11_constants", "0: 0.5\\l"},
        {"op_12_constants", "1: 0.5\\l"},       {"op_13_constants", "1: 0.5\\l"},
        {"op_40_constants", "0: [0.5]\\l"},
    };
    for (const auto& [name, label] : tables) {
        ASSERT_EQ(g.labels.count(name), 1u) << name;
        EXPECT_EQ(g.labels.at(name), label) << name;
        EXPECT_EQ(g.classes.at(name), "constants") << name;
    }
    std::multiset<std::string> edges;
    for (const CEdge& e : g.edges)
        edges.insert(e.tail + ">" + e.head + (e.cls.empty() ? "" : " " + e.cls));
    const std::multiset<std::string> expected = {
        "op_17>op_1",
        "op_17>op_2",
        "op_10_constants>op_10 constants",
        "op_10>op_11",
        "op_11_constants>op_11 constants",
        "op_11>op_12",
        "op_12_constants>op_12 constants",
        "op_12>op_13",
        "op_13_constants>op_13 constants",
        "op_13>op_14",
        "op_4>op_14",
        "op_14>op_15",
        "op_4>op_15",
        "op_15>op_16",
        "op_4>op_16",
        "op_16>op_17",
        "op_4>op_17",
        "op_40_constants>op_40 constants",
    };
    EXPECT_EQ(edges, expected);
    EXPECT_NE(r.out.find("the constants that more than 4 slots read"), std::string::npos);
    // The picture of a patch that shares no constant so widely is drawn as it always was.
    EXPECT_EQ(Run("graph " + Write("loop.txt", kLoopPatch).string()).out.find("constants"),
              std::string::npos);
}

TEST_F(PatchGraph, APatchThatQuitsWhileTracedIsDrawnWhole)
{
    // The game would leave in the first sample: COpSys's quit input reads a constant 1.
    const char* const quitting =
        ":COpNop::1::1:20:::1:::::\n"
        ":COpNop::2::1:20:1::1:::::\n"
        ":COpValue::3:c::1:1::::\n"
        ":COpSys::20::4:3::1:::1:::1:::1:7:::::::::::\n";
    const CResult r = Run("graph " + Write("quit.txt", quitting).string());
    ASSERT_EQ(r.status, 0) << r.err;
    const CParsed g = ReadDot(r.out);
    ASSERT_TRUE(g.ok) << r.out;
    EXPECT_EQ(g.labels.size(), 4u);
    // The two taps each read one output of the COpSys, and the COpSys reads the constant. An
    // ASSERT, because the loop below would prove nothing on an empty list.
    ASSERT_EQ(g.edges.size(), 3u);
    // An empty class means neither feedback nor unread: even the second tap's read has to be seen,
    // although the quit falls in the very same sample.
    for (const CEdge& e : g.edges)
        EXPECT_EQ(e.cls, "") << e.tail << " " << e.head << ": read before the quit";
}

TEST_F(PatchGraph, ErrorsAreOneLineWithTheToolsExitStatus)
{
    const fs::path patch = Write("loop.txt", kLoopPatch);
    // Status 2 goes with bad arguments and files that cannot be read or written, status 1 with a
    // patch whose contents are refused. An empty message means that the wording is not compared,
    // only the status and the number of lines.
    struct CCase {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"graph", 2, "vornik-patch: graph: no PATCH given (try 'vornik-patch --help')\n"},
        {"graph " + patch.string() + " -o", 2,
         "vornik-patch: -o needs a file name (try 'vornik-patch --help')\n"},
        {"graph " + patch.string() + " --wide", 2,
         "vornik-patch: graph: unknown option '--wide' (try 'vornik-patch --help')\n"},
        {"graph " + patch.string() + " " + patch.string(), 2,
         "vornik-patch: graph: more than one PATCH given (try 'vornik-patch --help')\n"},
        {"graph " + (dir / "missing.txt").string(), 2,
         "vornik-patch: cannot read '" + (dir / "missing.txt").string() +
             "': No such file or directory\n"},
        {"graph " + Write("bad.txt", ":COpNop::1::1:::1:::::\n:COpNoSuch::2::\n").string(), 1, ""},
        {"graph " + patch.string() + " -o " + (dir / "no" / "such.svg").string(), 2,
         "vornik-patch: cannot write '" + (dir / "no" / "such.svg").string() +
             "': No such file or directory\n"},
    };
    for (const CCase& c : cases) {
        const CResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        // Nothing may reach standard output on an error, or a caller piping the DOT onwards would
        // get a broken graph.
        EXPECT_TRUE(r.out.empty()) << c.args;
        if (!c.message.empty()) {
            EXPECT_EQ(r.err, c.message) << c.args;
        }
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
    }
    const CResult help = Run("graph --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: vornik-patch graph PATCH", 0), 0u) << help.out;
    EXPECT_NE(Run("--help").out.find("  graph PATCH"), std::string::npos);
}

}  // namespace
