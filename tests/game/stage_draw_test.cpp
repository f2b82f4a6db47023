// What each screen puts where: the frame is read back and compared, region by region, with
// what the drawing rules place there.
#include <cmath>

#include "StageFixture.h"

namespace stagetest {
namespace {

using Rgb = std::array<int, 3>;

constexpr Rgb kOrange{255, 178, 0};
constexpr Rgb kGreen{127, 255, 0};
constexpr Rgb kEmpty{51, 51, 51};
constexpr Rgb kFrame{102, 102, 102};
constexpr Rgb kBackground{242, 242, 229};

::testing::AssertionResult Near(const Rgb& seen, const Rgb& want, int tolerance = 3)
{
    for (int k = 0; k < 3; ++k)
        if (std::abs(seen[k] - want[k]) > tolerance)
            return ::testing::AssertionFailure()
                   << "(" << seen[0] << ", " << seen[1] << ", " << seen[2] << ") instead of ("
                   << want[0] << ", " << want[1] << ", " << want[2] << ")";
    return ::testing::AssertionSuccess();
}

class StageDrawTest : public StageTest {
protected:
    // Pixels darker than the pale background by far: the glyphs of the text.
    static int DarkPixels(float x0, float y0, float x1, float y1)
    {
        const int w = static_cast<int>(x1 - x0);
        const int h = static_cast<int>(y1 - y0);
        if (w <= 0 || h <= 0)
            return 0;
        std::vector<unsigned char> p(static_cast<size_t>(w * h * 3));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(static_cast<int>(x0), static_cast<int>(y0), w, h, GL_RGB, GL_UNSIGNED_BYTE,
                     p.data());
        int dark = 0;
        for (size_t k = 0; k < p.size(); k += 3)
            dark += p[k] + p[k + 1] + p[k + 2] < 3 * 100;
        return dark;
    }

    // A line of text's box in pixels, from its position in window fractions and its width in
    // text-space units, at a scale.
    struct TextBox {
        float x0, y0, x1, y1;
    };
    TextBox Box(const char* text, float x, float y, float scale = 1.0f, int align = 0) const
    {
        const CGLTexFont& f = S().font;
        const float w = f.Width(text) / f.unitX * scale * kWidth;
        const float h = (f.metrics.ascent + f.metrics.descent) * 512.0f * scale;
        float left = x * scale * kWidth;
        if (align == 1)
            left -= w;
        const float bottom = y * scale * kHeight;
        return {left, bottom, left + w, bottom + h};
    }
    int DarkIn(const TextBox& b) const { return DarkPixels(b.x0, b.y0, b.x1, b.y1); }

    // Pixels over the board that are neither an empty cell nor the background between cells.
    static int ForeignPixels(const TextBox& b)
    {
        const int w = static_cast<int>(b.x1 - b.x0);
        const int h = static_cast<int>(b.y1 - b.y0);
        std::vector<unsigned char> p(static_cast<size_t>(w * h * 3));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(static_cast<int>(b.x0), static_cast<int>(b.y0), w, h, GL_RGB, GL_UNSIGNED_BYTE,
                     p.data());
        int foreign = 0;
        for (size_t k = 0; k < p.size(); k += 3) {
            const Rgb c{p[k], p[k + 1], p[k + 2]};
            foreign += !Near(c, kEmpty, 8) && !Near(c, kBackground, 8);
        }
        return foreign;
    }

    // A game past its start banners, on an empty board.
    void PlayingOnEmptyBoard(double& now)
    {
        ToMenu();
        StartPlaying(now);
        Play().ResetBoardMarks();
        for (auto& cell : Play().board.cells)
            cell->sliding = false;
    }

    Rgb AtCentre(const CGmCell& cell)
    {
        return Pixel(static_cast<int>(cell.center.x), static_cast<int>(cell.center.y));
    }
};

TEST_F(StageDrawTest, EveryScreenHasTheBackgroundFrame)
{
    FirstFrame();
    Frame(0.1);
    EXPECT_TRUE(Near(Pixel(0, 400), kFrame));
    EXPECT_TRUE(Near(Pixel(375, 400), kFrame));
    EXPECT_TRUE(Near(Pixel(188, 797), kFrame));
    EXPECT_TRUE(Near(Pixel(188, 0), kFrame));
    EXPECT_TRUE(Near(Pixel(2, 2), kBackground));
}

TEST_F(StageDrawTest, CellsShowTheirColoursAtTheirCentres)
{
    double now = 0.0;
    PlayingOnEmptyBoard(now);
    for (auto& cell : Play().board.cells)
        cell->color = cell->index % 3;
    now += 0.01;
    Frame(now);
    for (const auto& cell : Play().board.cells) {
        const Rgb want = cell->color == 1 ? kOrange : cell->color == 2 ? kGreen : kEmpty;
        EXPECT_TRUE(Near(AtCentre(*cell), want)) << "cell " << cell->index;
    }
    // Between the diamonds along the board's edge the background shows.
    EXPECT_TRUE(Near(Pixel(8, 75), kBackground));
}

// The look for colour-blind players: its own two colours, a light mark in the middle of every
// block of the second colour (a cue that needs no colour at all), and a thin dark line along
// every cell's edges.
TEST_F(StageDrawTest, TheColourBlindLookMarksOneColourAndOutlinesEveryCell)
{
    double now = 0.0;
    PlayingOnEmptyBoard(now);
    S().settings.colourBlind = true;
    for (auto& cell : Play().board.cells)
        cell->color = cell->index % 3;
    now += 0.01;
    Frame(now);
    const CGmBlockColours look = BlockColours(EBoardColours::kColourBlind);
    auto rgb = [](const CVector4<float>& c) {
        return Rgb{static_cast<int>(std::lround(c.x * 255)),
                   static_cast<int>(std::lround(c.y * 255)),
                   static_cast<int>(std::lround(c.z * 255))};
    };
    const auto& v = Play().board.vertices;
    for (const auto& cell : Play().board.cells) {
        SCOPED_TRACE("cell " + std::to_string(cell->index));
        const Rgb want = cell->color == 1   ? rgb(look.colour1)
                         : cell->color == 2 ? kBackground
                                            : kEmpty;
        EXPECT_TRUE(Near(AtCentre(*cell), want));
        // Between the mark and the corner the block's own colour shows.
        const CVector4<float> inside = cell->center + (v[cell->north] - cell->center) * 0.6f;
        const Rgb body = Pixel(static_cast<int>(inside.x), static_cast<int>(inside.y));
        EXPECT_TRUE(Near(body, cell->color == 1   ? rgb(look.colour1)
                               : cell->color == 2 ? rgb(look.colour2)
                                                  : kEmpty));
        // The middle of an edge is on the outline, give or take the line's pixel.
        const CVector4<float> edge = (v[cell->north] + v[cell->east]) * 0.5f;
        int darkest = 3 * 255;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                const Rgb p = Pixel(static_cast<int>(edge.x) + dx, static_cast<int>(edge.y) + dy);
                darkest = std::min(darkest, p[0] + p[1] + p[2]);
            }
        EXPECT_LT(darkest, 3 * 40);
    }
    // The standard look again: its colours, no mark and no line.
    S().settings.colourBlind = false;
    Frame(now += 0.01);
    for (const auto& cell : Play().board.cells) {
        const Rgb want = cell->color == 1 ? kOrange : cell->color == 2 ? kGreen : kEmpty;
        EXPECT_TRUE(Near(AtCentre(*cell), want)) << "cell " << cell->index;
    }
}

TEST_F(StageDrawTest, SlidesAndRemovalsAtTheirEnds)
{
    double now = 0.0;
    PlayingOnEmptyBoard(now);
    now += 0.01;
    Frame(now);  // frame time is now the end of this frame
    const double t = clock->frameTime;

    CGmCell& entering = *Play().board.Cell(10, 4);
    entering.color = 1;
    entering.sliding = true;
    entering.slideSide = CGmCell::SLIDE_IN_FROM_NE;
    entering.slideColor = 1;
    entering.animStart = t;
    entering.slideDuration = 0.16;  // just started: a quad without area

    CGmCell& entered = *Play().board.Cell(10, 8);
    entered = CGmCell(entered);
    entered.color = 2;
    entered.sliding = true;
    entered.slideSide = CGmCell::SLIDE_IN_FROM_NW;
    entered.slideColor = 2;
    entered.animStart = t - 1.0;  // long done: the whole diamond
    entered.slideDuration = 0.16;

    CGmCell& leaving = *Play().board.Cell(4, 4);
    leaving.color = 1;
    leaving.fixed = CGmCell::kLeaving;
    leaving.animStart = t - 0.5;
    leaving.fixDuration = 0.5;  // at its end: grey underneath, its copy faded out

    CGmCell& scored = *Play().board.Cell(4, 8);
    scored.color = 2;
    scored.fixed = CGmCell::kLeaving;
    scored.animStart = t;
    scored.fixDuration = 0.5;  // at its start: the block's colour, its copy on top (additive)

    Frame(now + 0.01);
    EXPECT_TRUE(Near(AtCentre(entering), kEmpty));
    EXPECT_TRUE(Near(AtCentre(entered), kGreen));
    EXPECT_TRUE(Near(AtCentre(leaving), kEmpty));
    const Rgb s = AtCentre(scored);
    EXPECT_GE(s[1], 250);
    EXPECT_GE(s[0], kGreen[0]) << "the flying copy adds to the block underneath";
    EXPECT_FALSE(entered.sliding) << "the update ends finished slides";
    EXPECT_EQ(leaving.color, 1);
    Frame(now + 0.02);
    EXPECT_EQ(leaving.color, 0) << "empty from the frame after its removal ended";
}

TEST_F(StageDrawTest, StatusLineAndBanners)
{
    ToMenu();
    S().menuIndex = CGmStage::MENU_NEW_GAME;
    Key(KEY_RETURN);
    Frame(0.1);
    // "Ready?": the window veiled, the white band across the middle, the text on the band.
    const Rgb band = Pixel(4, 399);
    EXPECT_GT(band[0], 190);
    const Rgb veiled = Pixel(4, 300);
    EXPECT_LT(veiled[0], 90);
    S().font.Begin();
    const TextBox ready = Box("Ready?", 0.5f - S().font.Width("Ready?") / S().font.unitX / 2,
                              0.5f - S().font.LineHeight() / 2);
    const TextBox score = Box("score 0", 0.07f, 0.01f);
    const TextBox name = Box("tester", 0.93f, 0.01f, 1.0f, 1);
    S().font.End();
    EXPECT_GT(DarkIn(ready), 40);

    // Past the banners nothing veils the window; the status line stands below the board.
    double now = 0.1;
    for (unsigned b = 0; b < CGmPlay::kFirstMoveBeat; ++b) {
        now += 0.32;
        Frame(now, 1);
    }
    EXPECT_TRUE(Near(Pixel(4, 300), kBackground));
    EXPECT_GT(DarkIn(score), 40);
    EXPECT_GT(DarkIn(name), 40);
    EXPECT_EQ(DarkPixels(score.x1 + 4, score.y0, name.x0 - 4, score.y1), 0)
        << "nothing between the score and the name";
}

TEST_F(StageDrawTest, GameOverWithAScoreVeilsTheBoardInTheBackground)
{
    struct Case {
        int score;
        Rgb cell;  // what a cell's centre shows under the banner at full strength
    };
    // With a score the background veil hides the board before the black veil darkens it.
    const Case cases[] = {{77, {73, 73, 69}}, {0, {77, 53, 0}}};
    for (const Case& c : cases) {
        double now = 0.0;
        PlayingOnEmptyBoard(now);
        for (auto& cell : Play().board.cells)
            cell->color = 1;
        Play().score = c.score;
        Play().phase = Phase::GameOver;
        Play().beatsInTrail = CGmPlay::kTrailMoveBeat;
        Play().dissolveIndex = CGmBoard::kCellCount;
        Play().dissolveTime = clock->frameTime;
        // The update finds 0.9 of the dissolve done: the banner at full strength.
        Play().phaseTime =
            clock->frameTime - 0.9 * CGmPlay::kDissolveBeat * CGmPlay::kDissolveBeats;
        now += 0.01;
        Frame(now);
        EXPECT_NEAR(Play().gameOverProgress, 0.9f, 1e-4);
        EXPECT_TRUE(Near(AtCentre(*Play().board.Cell(4, 4)), c.cell, 4)) << c.score;
        EXPECT_GT(Pixel(4, 399)[0], 190) << "the band";
        EXPECT_LT(sound->masterGain, 0.2) << "the sound fades with the dissolve";
        const std::string banner = c.score ? "tester _ 77\n" : "Game Over";
        S().font.Begin();
        const TextBox text =
            Box(banner.c_str(), 0.5f - S().font.Width(banner.c_str()) / S().font.unitX / 2,
                0.5f - S().font.LineHeight() / 2);
        S().font.End();
        EXPECT_GT(DarkIn(text), 60) << banner;
        TearDown();
        SetUp();
    }
}

TEST_F(StageDrawTest, ScorePopupFadesWithinHalfASecondAndStaysGone)
{
    double now = 0.0;
    PlayingOnEmptyBoard(now);
    Play().phase = Phase::Scored;
    Play().beatsSinceScore = 0;
    Play().loopBlocks = 3 * 9;
    Play().loopOthers = 3 * 2;
    Play().popupPos = CVector4<float>(188.0f, 400.0f, 0.0f);
    S().font.Begin();
    const char* text = "9 + 2";
    const TextBox popup = Box(text, 0.5f - S().font.Width(text) / S().font.unitX / 2,
                              400.0f / kHeight - S().font.LineHeight() / 2);
    S().font.End();
    struct Case {
        double age;  // seconds since the score
        bool shown;
    };
    // The cosine of its strength rises again after 1.5 s; the popup must not come back.
    for (const Case& c :
         {Case{0.05, true}, Case{0.55, false}, Case{1.6, false}, Case{1.9, false}}) {
        Play().phaseTime = clock->frameTime - c.age;
        now += 0.01;
        Frame(now);
        ASSERT_EQ(Play().phase, Phase::Scored);
        if (c.shown)
            EXPECT_GT(ForeignPixels(popup), 30) << c.age;
        else
            EXPECT_EQ(ForeignPixels(popup), 0) << c.age;
    }
}

TEST_F(StageDrawTest, NamePromptWithItsBlinkingCursor)
{
    FirstFrame();
    for (const char* c = "ab"; *c; ++c)
        stage->OnChar(*c);
    S().font.Begin();
    const float h1 = 1.25f * S().font.LineHeight();
    const TextBox prompt = Box("your name:", 0.1f, 0.5f);
    const TextBox name = Box("ab", 0.1f, 0.5f - h1);
    const TextBox cursor = Box("_", 0.1f + S().font.Width("ab") / S().font.unitX, 0.5f - h1);
    S().font.End();

    Frame(0.1);
    Frame(0.2);  // frame time 0.1: the cursor's first half, hidden
    EXPECT_GT(DarkIn(prompt), 60);
    EXPECT_GT(DarkIn(name), 20);
    EXPECT_EQ(DarkIn(cursor), 0);
    Frame(0.5);
    Frame(0.6);  // frame time 0.5: visible
    EXPECT_GT(DarkIn(cursor), 5);
    EXPECT_EQ(DarkPixels(10, 600, 360, 780), 0) << "nothing but the prompt";
}

// A character the name cannot take says why under the name, for a moment, where it would have
// vanished without a word; the keys that come as characters (Return, Tab, Escape) say nothing.
TEST_F(StageDrawTest, ARefusedCharacterOfTheNameGivesAHint)
{
    FirstFrame();
    Play().playerName.clear();
    S().font.Begin();
    const float h1 = 1.25f * S().font.LineHeight();
    const float hintY = (0.5f - 2.0f * h1) / 0.7f;
    const TextBox refused = Box(CGmStage::kNameHintRefused, 0.1f / 0.7f, hintY, 0.7f);
    const TextBox full = Box(CGmStage::kNameHintFull, 0.1f / 0.7f, hintY, 0.7f);
    S().font.End();
    const TextBox under{refused.x0, refused.y0, static_cast<float>(kWidth) - 2.0f, refused.y1};

    const struct {
        const char* what;
        std::string typed;
        std::string name;
        const TextBox* hint;
    } cases[] = {
        {"a space", "ab ", "ab", &refused},
        {"a letter beyond ASCII", "ab\xe9", "ab", &refused},
        {"a ninth character", "abcdefghi", "abcdefgh", &full},
        {"Return, Tab and Escape", "ab\r\t\x1b", "ab", nullptr},
        {"letters", "ab", "ab", nullptr},
    };
    double now = 0.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Play().playerName.clear();
        Frame(now += 3.0);  // any hint before has gone
        for (char ch : c.typed)
            stage->OnChar(ch);
        EXPECT_EQ(Play().playerName, c.name);
        Frame(now += 0.1);
        Frame(now += 0.1);
        if (c.hint) {
            EXPECT_GT(DarkIn(*c.hint), 40);
            EXPECT_LE(c.hint->x1, kWidth - 2.0f);
        } else {
            EXPECT_EQ(DarkIn(under), 0);
        }
        Frame(now += 2.5);
        Frame(now += 0.1);
        EXPECT_EQ(DarkIn(under), 0) << "gone after a moment";
    }
}

TEST_F(StageDrawTest, MenuMarkerStandsBesideTheSelectedEntry)
{
    ToMenu();
    for (int selected = 0; selected < CGmStage::kMenuItems; ++selected) {
        S().menuIndex = selected;
        Frame(0.1 * (selected + 1));
        const float l = S().font.LineHeight();
        for (int i = 0; i < CGmStage::kMenuItems; ++i) {
            // The marker's rectangle in pixels: 0.05 left of the entry, scaled like the text.
            const float py = 0.7f * (0.5f - static_cast<float>(i) * l) * kHeight;
            const int x = static_cast<int>(0.7f * 0.05f * kWidth + 0.005f * 512.0f);
            const int y = static_cast<int>(py + 0.5f * l * 512.0f);
            if (i == selected)
                EXPECT_TRUE(Near(Pixel(x, y), kEmpty)) << selected;
            else
                EXPECT_TRUE(Near(Pixel(x, y), kBackground)) << selected << " " << i;
        }
    }
    S().font.Begin();
    const TextBox title = Box("VORNIK", 0.9f, 0.9f, 1.0f, 1);
    const TextBox quit = Box("Quit", 0.1f, 0.5f - 4 * S().font.LineHeight(), 0.7f);
    S().font.End();
    EXPECT_GT(DarkIn(title), 80);
    EXPECT_GT(DarkIn(quit), 20);
}

// A volume key on the menu shows its line under the board's look: two lines of ink, either
// setting of the look, each apart from the other by a clear gap and from the menu's entries.
TEST_F(StageDrawTest, TheVolumeLineStandsClearOfTheLookLineOnTheMenu)
{
    // The bands of rows with ink in them, from the bottom, inside the frame and below the
    // entries.
    const auto inkBands = [] {
        const int x0 = 4, x1 = kWidth - 4, y0 = 4, y1 = kHeight / 5;
        std::vector<unsigned char> p(static_cast<size_t>((x1 - x0) * (y1 - y0) * 3));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x0, y0, x1 - x0, y1 - y0, GL_RGB, GL_UNSIGNED_BYTE, p.data());
        std::vector<std::pair<int, int>> bands;  // first and last row
        for (int y = 0; y < y1 - y0; ++y) {
            bool ink = false;
            for (int x = 0; x < x1 - x0 && !ink; ++x) {
                const size_t k = (static_cast<size_t>(y) * (x1 - x0) + x) * 3;
                ink = p[k] + p[k + 1] + p[k + 2] < 3 * 128;
            }
            if (ink && (bands.empty() || bands.back().second != y - 1))
                bands.push_back({y, y});
            else if (ink)
                bands.back().second = y;
        }
        return bands;
    };
    ToMenu();
    double now = 0.0;
    for (const bool colourBlind : {false, true}) {
        SCOPED_TRACE(colourBlind ? "colour-blind look" : "usual look");
        if (S().settings.colourBlind != colourBlind)
            Key(KEY_C);
        // A frame draws at the time the one before it took: two frames after the last
        // volume key's line has gone.
        Frame(now += 2.0);
        Frame(now += 0.1);
        ASSERT_EQ(inkBands().size(), 1u) << "the look's line alone, before a volume key";
        Key(KEY_PLUS);
        Frame(now += 0.1);
        const std::vector<std::pair<int, int>> bands = inkBands();
        ASSERT_EQ(bands.size(), 2u) << "the volume line and the look's, apart";
        const int gap = bands[1].first - bands[0].second - 1;
        const int volumeHeight = bands[0].second - bands[0].first + 1;
        // Closer than that, the volume line reads as a second line of the look's.
        EXPECT_GE(2 * gap, 3 * volumeHeight) << "rows between the volume line and the look's";
    }
}

TEST_F(StageDrawTest, TableRowsAndVeryGoodLieInsideTheWindow)
{
    ToMenu("p12");
    // The longest table the service sends: an empty row and twelve entries, the player last.
    std::string text = "\n";
    for (int i = 1; i <= 12; ++i)
        text += "\np" + std::to_string(i) + "\n" + std::to_string(1000 - i);
    Play().highscoreText = text;
    S().EnterHighscore();
    for (double t = 0.0; t < 3.0; t += 0.05)
        Frame(t);
    ASSERT_TRUE(S().TableNamesPlayer());

    S().font.Begin();
    const float h1 = 1.25f * S().font.LineHeight();
    const TextBox title =
        Box("VORNIK HIGHSCORE", 0.5f - S().font.Width("VORNIK HIGHSCORE") / S().font.unitX / 2,
            1.0f - 2.0f * h1);
    const float lastRow = 1.0f - 4.2f * h1 - 12 * h1;
    const TextBox last = Box("p12", 0.17f, lastRow);
    const TextBox lastScore = Box("988", 0.4625f, lastRow);
    const float vgX = 0.5f - S().font.Width("Very good!") / S().font.unitX / 2;
    const TextBox veryGood = Box("Very good!", vgX, lastRow - h1 - h1 / 2);
    S().font.End();
    EXPECT_GT(DarkIn(title), 80);
    EXPECT_GT(DarkIn(last), 20);
    EXPECT_GT(DarkIn(lastScore), 20);
    EXPECT_GE(veryGood.y0, 2.0f) << "below the window";

    // Find a frame with "Very good!" shown, at full strength after two seconds of blinking.
    int most = 0;
    for (double t = 3.0; t < 3.5; t += 0.03) {
        Frame(t);
        most = std::max(most, DarkIn(veryGood));
    }
    EXPECT_GT(most, 60);
}

// Names as wide as the prompt allows, beside the longest scores the service keeps: on the
// screen each row keeps a clear gap between its name and its score, and stays in the window.
TEST_F(StageDrawTest, WideNamesNeverTouchTheirScores)
{
    ToMenu("p1");
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"@@@@@@@@", "99999999"}, {"WWWWWWWW", "88888888"}, {"Zo<&%\"'#", "496"}, {"p1", "7"}};
    std::string text = "\n";
    for (const auto& [name, score] : rows)
        text += "\n" + name + "\n" + score;
    Play().highscoreText = text;
    S().EnterHighscore();
    for (double t = 0.0; t < 2.0; t += 0.05)
        Frame(t);

    const float h1 = 1.25f * S().font.LineHeight();
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(rows[r].first);
        // The row's band, a little inside its line so that the next row's glyphs stay out.
        const int y0 = static_cast<int>((1.0f - 4.2f * h1 - (r + 1) * h1) * kHeight) + 3;
        const int y1 = static_cast<int>(y0 + 0.6f * h1 * kHeight);
        std::vector<bool> inked(kWidth, false);
        for (int x = 0; x < kWidth; ++x)
            inked[x] = DarkPixels(static_cast<float>(x), static_cast<float>(y0),
                                  static_cast<float>(x + 1), static_cast<float>(y1)) > 0;
        const int first =
            static_cast<int>(std::find(inked.begin(), inked.end(), true) - inked.begin());
        const int last =
            kWidth - 1 -
            static_cast<int>(std::find(inked.rbegin(), inked.rend(), true) - inked.rbegin());
        ASSERT_LT(first, last);
        EXPECT_GE(first, 3);
        EXPECT_LE(last, kWidth - 4);
        int widestGap = 0;
        for (int x = first, run = 0; x <= last; ++x) {
            run = inked[x] ? 0 : run + 1;
            widestGap = std::max(widestGap, run);
        }
        EXPECT_GE(widestGap, 8) << "pixels between the name and the score";
    }
}

// An empty table says so, centred where its first row would be; the line on a kept score
// stands at the foot of the screen.
TEST_F(StageDrawTest, AnEmptyTableSaysSoAndAKeptScoreHasItsLine)
{
    ToMenu();
    CHighscoreClient::CAnswer answer;
    answer.text = "";
    answer.reply = EServiceReply::kTable;
    answer.keptScore = 496;
    S().TakeAnswer(answer);
    for (double t = 0.0; t < 1.0; t += 0.05)
        Frame(t);
    S().font.Begin();
    const float h1 = 1.25f * S().font.LineHeight();
    const char* empty = "no scores yet";
    const TextBox emptyBox =
        Box(empty, 0.5f - S().font.Width(empty) / S().font.unitX / 2, 1.0f - 4.2f * h1);
    const std::string note = "your 496 will be sent later";
    const float noteWidth = S().font.Width(note.c_str()) / S().font.unitX * 0.7f;
    const TextBox noteBox = Box(note.c_str(), (0.5f - noteWidth / 2) / 0.7f, 0.05f / 0.7f, 0.7f);
    S().font.End();
    EXPECT_GT(DarkIn(emptyBox), 40);
    EXPECT_GT(DarkIn(noteBox), 40);
    // Centred: as much room on either side of its ink.
    int first = kWidth, last = -1;
    for (int x = 0; x < kWidth; ++x)
        if (DarkPixels(static_cast<float>(x), noteBox.y0, static_cast<float>(x + 1), noteBox.y1) >
            0) {
            first = std::min(first, x);
            last = x;
        }
    EXPECT_NEAR(first, kWidth - 1 - last, 4);
    EXPECT_GE(first, 3);
}

TEST_F(StageDrawTest, ManualAndCreditsLines)
{
    ToMenu();
    S().menuIndex = CGmStage::MENU_MANUAL;
    Key(KEY_RETURN);
    Frame(0.1);
    S().font.Begin();
    const float h1 = 1.25f * S().font.LineHeight();
    const TextBox title = Box("Manual", 0.9f, 0.9f, 1.0f, 1);
    const TextBox first = Box("Handling:", 0.1f, 1.0f + 3.0f * h1, 0.7f);
    const TextBox lastLine = Box(" cannot leave its start cell.", 0.1f, 1.0f - 16.5f * h1, 0.7f);
    // The widest line, the keys besides the game's own.
    const TextBox keys = Box(" mouse: left and right buttons too", 0.1f, 1.0f - 3.5f * h1, 0.7f);
    S().font.End();
    EXPECT_GT(DarkIn(title), 60);
    EXPECT_GT(DarkIn(first), 30);
    EXPECT_GT(DarkIn(lastLine), 60);
    EXPECT_GT(DarkIn(keys), 60);
    EXPECT_LE(lastLine.x1, kWidth - 2.0f);
    EXPECT_LE(keys.x1, kWidth - 2.0f);
    EXPECT_LT(first.y1, title.y0) << "below the heading";
    EXPECT_GE(lastLine.y0, 2.0f) << "inside the window";

    Key(KEY_SPACE);
    S().menuIndex = CGmStage::MENU_CREDITS;
    Key(KEY_RETURN);
    Frame(0.2);
    S().font.Begin();
    const TextBox credits = Box("Credits", 0.9f, 0.9f, 1.0f, 1);
    const TextBox lodepng = Box(" Lode Vandevenne for LodePNG", 0.1f, 1.0f - 14.2f * h1, 0.7f);
    const TextBox font = Box(" the DejaVu Sans font", 0.1f, 1.0f - 15.2f * h1, 0.7f);
    S().font.End();
    EXPECT_GT(DarkIn(credits), 60);
    EXPECT_GT(DarkIn(lodepng), 60);
    EXPECT_GT(DarkIn(font), 60);
    EXPECT_LE(lodepng.x1, kWidth - 2.0f) << "the longest line fits";
}

}  // namespace
}  // namespace stagetest
