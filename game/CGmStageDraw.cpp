// The screens' drawing: each reads the stage and the play state and changes neither.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "BoardColours.h"
#include "BoardCues.h"
#include "CGmStage.h"
#include "GlState.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCursorPeriod = 0.7;
constexpr double kVolumeShown = 1.0;  // seconds the new volume stays on screen
constexpr double kNameHintShown = 2.0;  // seconds a refused character's hint stays

// The colours of the drawing, RGBA; the blocks' come from the board's look.
constexpr CVector4<float> kEmptyColour(0.2f, 0.2f, 0.2f, 1.0f);
constexpr CVector4<float> kFrameColour(0.4f, 0.4f, 0.4f, 1.0f);
constexpr CVector4<float> kBackgroundColour(0.95f, 0.95f, 0.9f, 1.0f);

constexpr const char* kMenuTexts[CGmStage::kMenuItems] = {"New Game", "Highscore", "Manual",
                                                          "Credits", "Quit"};
constexpr const char* kColourBlindOff = "C: colours for colour blindness: off";
constexpr const char* kColourBlindOn = "C: colours for colour blindness: on";

// Colour 3 belongs to the table of colours and is never a cell's; anything else is the empty
// cell.
CVector4<float> BlockColour(int color, EBoardColours look)
{
    const CGmBlockColours blocks = BlockColours(look);
    switch (color) {
    case 1: return blocks.colour1;
    case 2: return blocks.colour2;
    case 3: return gBlockColour3;
    default: return kEmptyColour;
    }
}

CGmCellCorners Corners(const CVector4<float>& s, const CVector4<float>& e, const CVector4<float>& n,
                       const CVector4<float>& w)
{
    return {s, e, n, w};
}

void Colour(const CVector4<float>& c, float alpha)
{
    glColor4f(c.x, c.y, c.z, alpha);
}
void Colour(const CVector4<float>& c)
{
    glColor4f(c.x, c.y, c.z, c.w);
}

float Clamp01(double v)
{
    return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

void Quad(const CVector4<float> (&v)[4])
{
    static const float tex[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
        glTexCoord2f(tex[k][0], tex[k][1]);
        glVertex3f(v[k].x, v[k].y, 0.0f);
    }
    glEnd();
}

// The manual's and the credits' text.
using TextLine = CGmStage::TextLine;
const TextLine kManualLines[] = {
    {"Handling:", -3.0f},
    {" left right Arrows: move", -1.5f},
    {" Escape: abort", -0.5f},
    {" P: pause   M: mute   - +: volume", 0.5f},
    {" F5 F6: music   F7 F8: effects", 1.5f},
    {" F2: screenshot   F11: full screen", 2.5f},
    {" mouse: left and right buttons too", 3.5f},
    {" C in the menu: colour-blind board", 4.5f},
    {"Game:", 6.0f},
    {" Try to make loops with", 7.5f},
    {" blocks of the same color.", 8.5f},
    {" The bigger the better!", 9.5f},
    {" If there are other colored", 10.5f},
    {" blocks inside a loop, they", 11.5f},
    {" will multiply your score.", 12.5f},
    // The two rules a new player cannot guess.
    {" Each move after a score", 13.5f},
    {" costs a point.", 14.5f},
    {" The game ends when a new trail", 15.5f},
    {" cannot leave its start cell.", 16.5f},
};
const TextLine kCreditLines[] = {
    {"VORNIK, 2026", 7.2f},
    {"made for a game competition", 8.2f},
    {"Thanks to:", 10.7f},
    {" the open source community", 12.2f},
    {" Lee Thomason for TinyXML", 13.2f},
    {" Lode Vandevenne for LodePNG", 14.2f},
    {" the DejaVu Sans font", 15.2f},
};

}  // namespace

void CGmStage::Draw() const
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    DrawBackground();
    if (nameEntry && play.state == StageState::Menu) {
        DrawNamePrompt();
    } else {
        switch (play.state) {
        case StageState::Play: DrawPlay(); break;
        case StageState::Highscore: DrawHighscore(); break;
        case StageState::Menu: DrawMenu(); break;
        case StageState::Manual: DrawTextPage("Manual", kManualLines); break;
        case StageState::Credits: DrawTextPage("Credits", kCreditLines); break;
        }
    }
    DrawVolume();
}

void CGmStage::DrawBackground() const
{
    Colour(kFrameColour);
    DrawFrame(0.0f, 0.0f, 376.0f, 798.0f, 2.0f, 2.0f);
}

void CGmStage::DrawCell(const CGmCell& cell, bool basePass) const
{
    const auto& v = play.board.vertices;
    const CVector4<float> S = v[cell.south], E = v[cell.east], N = v[cell.north], W = v[cell.west];
    const double now = gameClock.FrameTime();
    glDisable(GL_TEXTURE_2D);

    if (cell.color != 0 && cell.fixed == CGmCell::kLeaving) {
        const double t = cell.RemovalProgress(now);
        const float f = static_cast<float>(0.5 + 0.5 * std::cos(kPi * t));
        const CVector4<float> block = BlockColour(cell.color, Look());
        if (basePass) {
            const CVector4<float> c = block * f + kEmptyColour * (1.0f - f);
            Colour(c, 1.0f);
            Quad({S, E, N, W});
        } else {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            Colour(block, f);
            const float s = static_cast<float>(1.0 + 7.0 * t);
            const float theta = static_cast<float>(12.0 * (now - cell.animStart) * cell.spin);
            const CVector4<float>& m = cell.center;
            auto flown = [&](const CVector4<float>& p) { return m + ((p - m) * s).RotateZ(theta); };
            Quad({flown(S), flown(E), flown(N), flown(W)});
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        return;
    }

    if (cell.sliding) {
        if (basePass) {
            Colour(kEmptyColour);
            Quad({S, E, N, W});
            return;
        }
        const double p = cell.SlideProgress(now);
        const float e = Clamp01((std::sin(kPi * p - kPi / 2) + 1.0) / 2.0);
        Colour(BlockColour(cell.slideColor, Look()));
        switch (cell.slideSide) {
        case CGmCell::SLIDE_IN_FROM_NE: Quad({E + (S - E) * e, E, N, N + (S - E) * e}); break;
        case CGmCell::SLIDE_IN_FROM_NW: Quad({W + (S - W) * e, N + (S - W) * e, N, W}); break;
        case CGmCell::SLIDE_OUT_ONTO_SW:
            Quad({S, S + (E - S) * (1.0f - e), W + (E - S) * (1.0f - e), W});
            break;
        case CGmCell::SLIDE_OUT_ONTO_SE:
            Quad({S, E, E + (W - S) * (1.0f - e), S + (W - S) * (1.0f - e)});
            break;
        default: break;
        }
        return;
    }

    if (basePass) {
        Colour(BlockColour(cell.color, Look()));
        Quad({S, E, N, W});
        // A cue beside the colour: the second colour's blocks carry a mark.
        if (Look() == EBoardColours::kColourBlind && cell.color == 2)
            DrawBlockMark(Corners(S, E, N, W), 1.0f);
    }
}

void CGmStage::DrawCellOutlines() const
{
    const auto& v = play.board.vertices;
    for (const CGmCell& cell : shownCells)
        DrawCellOutline(Corners(v[cell.south], v[cell.east], v[cell.north], v[cell.west]));
}

void CGmStage::Strength(float a) const
{
    glColor4f(1.0f, 1.0f, 1.0f, a);
}

void CGmStage::PrintAt(const char* text, float x, float y, int align) const
{
    font.align = align;
    font.pos = CVector4<float>(x, y, 0.0f);
    font.Print(text);
    font.align = 0;
}

void CGmStage::PrintCentred(const char* text, float x, float y) const
{
    PrintAt(text, x - font.Width(text) / font.unitX / 2, y);
}

void CGmStage::DrawBanner(const char* text, float a) const
{
    const CVector4<float> corner = font.TransformPoint(1.0f, 1.0f);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.0f, 0.0f, 0.0f, 0.7f * a);
    DrawRect(0.0f, 0.0f, corner.x, corner.y);
    if (text[0] != '\0') {
        glColor4f(1.0f, 1.0f, 1.0f, 0.75f * a);
        DrawRect(0.0f, 0.47f * corner.y, corner.x, 0.53f * corner.y);
    }
    glEnable(GL_TEXTURE_2D);
    Strength(a);
    PrintCentred(text, 0.5f, 0.5f - L() / 2);
}

void CGmStage::DrawPlay() const
{
    for (const CGmCell& cell : shownCells)
        DrawCell(cell, true);
    // Thin outlines keep blocks of one colour apart, so that they do not read as one blob.
    if (Look() == EBoardColours::kColourBlind)
        DrawCellOutlines();
    for (const CGmCell& cell : shownCells)
        DrawCell(cell, false);

    font.Begin();
    char text[64];
    std::snprintf(text, sizeof text, "score %d", play.score);
    PrintAt(text, 0.07f, 0.01f);
    PrintAt(play.playerName.c_str(), 0.93f, 0.01f, 1);

    if (play.phase == Phase::Scored) {
        const double dt = gameClock.FrameTime() - play.phaseTime;
        // Past half a second the cosine would rise again: the popup stays gone.
        if (dt < 0.5) {
            if (play.loopOthers != 0)
                std::snprintf(text, sizeof text, "%d + %d", play.loopBlocks / 3,
                              play.loopOthers / 3);
            else
                std::snprintf(text, sizeof text, "+ %d", play.loopBlocks / 3);
            const float w = static_cast<float>(window.width);
            const float h = static_cast<float>(window.height);
            Strength(static_cast<float>(std::cos(kPi * dt)));
            PrintCentred(text, play.popupPos.x / w, play.popupPos.y / h - L() / 2);
        }
    }

    if (play.phase == Phase::GameOver && play.score != 0 && play.gameOverProgress > 0.3f) {
        BeginOverlay();
        glDisable(GL_TEXTURE_2D);
        Colour(kBackgroundColour, bannerStrength);
        DrawRect(-1.0f, -1.0f, 1.0f, 1.0f);
        EndOverlay();
    }
    if (!banner.empty())
        DrawBanner(banner.c_str(), bannerStrength);
    font.End();
}

void CGmStage::DrawVolume() const
{
    const double dt = Now() - volumeShownAt;
    if (volumeShownAt < 0.0 || dt < 0.0 || dt >= kVolumeShown)
        return;
    char text[32];
    if (settings.mute)
        std::snprintf(text, sizeof text, "muted");
    else if (volumeKey == KEY_F5 || volumeKey == KEY_F6)
        std::snprintf(text, sizeof text, "music %d%%", settings.music);
    else if (volumeKey == KEY_F7 || volumeKey == KEY_F8)
        std::snprintf(text, sizeof text, "effects %d%%", settings.effects);
    else
        std::snprintf(text, sizeof text, "volume %d%%", settings.volume);
    font.Begin();
    Strength(1.0f);
    // Positions are scaled with the text.
    font.scale = CVector4<float>(kVolumeScale, kVolumeScale, 1.0f);
    const float w = font.Width(text) / font.unitX * kVolumeScale;
    PrintAt(text, (0.5f - w / 2) / kVolumeScale, VolumeLineY() / kVolumeScale);
    font.scale = CVector4<float>(1.0f, 1.0f, 1.0f);
    font.End();
}

void CGmStage::DrawNamePrompt() const
{
    font.Begin();
    PrintAt("your name:", 0.1f, 0.5f);
    PrintAt(play.playerName.c_str(), 0.1f, 0.5f - H1());
    if (std::fmod(Now(), kCursorPeriod) >= kCursorPeriod / 2)
        PrintAt("_", 0.1f + font.Width(play.playerName.c_str()) / font.unitX, 0.5f - H1());
    const double dt = Now() - nameHintAt;
    if (nameHint && dt >= 0.0 && dt < kNameHintShown) {
        // Small, under the name; positions are scaled with the text.
        constexpr float kHintScale = 0.7f;
        font.scale = CVector4<float>(kHintScale, kHintScale, 1.0f);
        PrintAt(nameHint, 0.1f / kHintScale, (0.5f - 2.0f * H1()) / kHintScale);
        font.scale = CVector4<float>(1.0f, 1.0f, 1.0f);
    }
    font.End();
}

void CGmStage::DrawMenu() const
{
    font.Begin();
    PrintAt("VORNIK", 0.9f, 0.9f, 1);
    font.scale = CVector4<float>(0.7f, 0.7f, 1.0f);
    font.origin = CVector4<float>(0.0f, 0.0f, 0.0f);
    const float l = L();
    for (int i = 0; i < kMenuItems; ++i) {
        const float y = 0.5f - static_cast<float>(i) * l;
        PrintAt(kMenuTexts[i], 0.1f, y);
        if (i != menuIndex)
            continue;
        PrintAt(kMenuTexts[i], 0.1f, y);
        const float px = 0.7f * font.unitX * (0.1f - 0.05f);
        const float py = 0.7f * font.unitY * y;
        glDisable(GL_TEXTURE_2D);
        Colour(kEmptyColour);
        DrawRect(px, py + 0.25f * l, px + 0.01f, py + 0.75f * l);
        glEnable(GL_TEXTURE_2D);
        Strength(1.0f);
    }
    // The board's look, and the key that changes it, below the entries; a volume line's height
    // above where a volume key shows its line, so that the two never run together.
    const float lookY = VolumeLineY() + 1.6f * kVolumeScale * font.LineHeight();
    PrintAt(settings.colourBlind ? kColourBlindOn : kColourBlindOff, 0.1f, lookY / 0.7f);
    font.scale = CVector4<float>(1.0f, 1.0f, 1.0f);
    font.End();
}

void CGmStage::DrawHighscore() const
{
    const int shown = shownLines;
    font.Begin();
    const float h1 = H1();
    PrintCentred("VORNIK HIGHSCORE", 0.5f, 1.0f - 2.0f * h1);
    float y = 1.0f - 4.2f * h1;
    const std::vector<std::string> lines = TableLines(play.highscoreText);
    if (tableReply != EServiceReply::kTable) {
        // The game's own words in the table's place.
        if (shown > 0)
            PrintCentred(lines[0].c_str(), 0.5f, y);
    } else if (play.highscoreText.empty()) {
        if (shown > 0)
            PrintCentred("no scores yet", 0.5f, y);
    } else {
        const TableColumns columns = ColumnsFor(lines);
        for (int i = 0; i < shown; ++i) {
            PrintAt(lines[i].c_str(), i % 2 == 0 ? columns.name : columns.score, y);
            if (i % 2 == 1)
                y -= h1;
        }
    }
    // A table of odd length leaves its last row open: the lines below go below it.
    if (shown % 2 == 1)
        y -= h1;
    if (!tableRank.empty() && shown == static_cast<int>(lines.size()))
        PrintCentred(tableRank.c_str(), 0.5f, y - h1 / 2);
    if (veryGood) {
        Strength(veryGoodStrength);
        PrintCentred("Very good!", 0.5f, y - (tableRank.empty() ? 0.5f : 1.5f) * h1);
    }
    if (!tableNote.empty()) {
        // Small, at the foot: positions are scaled with the text.
        constexpr float kNoteScale = 0.7f;
        font.scale = CVector4<float>(kNoteScale, kNoteScale, 1.0f);
        const float w = font.Width(tableNote.c_str()) / font.unitX * kNoteScale;
        PrintAt(tableNote.c_str(), (0.5f - w / 2) / kNoteScale, 0.05f / kNoteScale);
        font.scale = CVector4<float>(1.0f, 1.0f, 1.0f);
    }
    font.End();
}

CGmStage::TableColumns CGmStage::ColumnsFor(const std::vector<std::string>& lines) const
{
    constexpr float kGap = 0.03f;
    constexpr float kEdge = 0.03f;
    float widestName = 0.0f, widestScore = 0.0f;
    for (size_t i = 0; i < lines.size(); ++i) {
        const float w = font.Width(lines[i].c_str()) / font.unitX;
        (i % 2 == 0 ? widestName : widestScore) =
            std::max(i % 2 == 0 ? widestName : widestScore, w);
    }
    TableColumns columns{0.17f, 0.4625f};
    columns.score = std::max(columns.score, columns.name + widestName + kGap);
    const float over = columns.score + widestScore - (1.0f - kEdge);
    if (over > 0.0f) {
        const float shift = std::min(over, columns.name - kEdge);
        columns.name -= shift;
        columns.score -= shift;
    }
    return columns;
}

// A heading at the top right and lines of text at 0.7 of the font's size: the manual and the
// credits.
void CGmStage::DrawTextPage(const char* heading, std::span<const TextLine> lines) const
{
    font.Begin();
    PrintAt(heading, 0.9f, 0.9f, 1);
    font.scale = CVector4<float>(0.7f, 0.7f, 1.0f);
    font.origin = CVector4<float>(0.0f, 0.0f, 0.0f);
    const float h1 = H1();
    for (const TextLine& line : lines)
        PrintAt(line.text, 0.1f, 1.0f - line.rows * h1);
    font.scale = CVector4<float>(1.0f, 1.0f, 1.0f);
    font.End();
}
