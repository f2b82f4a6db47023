#include "CGmStage.h"

#include <GL/gl.h>

#include <system_error>

#include "EmbeddedFile.h"
#include "Os.h"
#include "GlState.h"
#include "StartMarks.h"

namespace {

// Returns null for a name that is not embedded; LoadResources then leaves out that part of the
// font.
const EmbeddedFile* FontFile(const char* name)
{
    for (size_t k = 0; k < kFontFilesCount; ++k)
        if (std::string_view(name) == kFontFiles[k].name)
            return &kFontFiles[k];
    return nullptr;
}

}  // namespace

CGmStage::CGmStage(CWnd& window_, std::unique_ptr<CGmSound> sound_, FrameClock& clock_)
    : window(window_),
      sound(sound_ ? std::move(sound_) : MakeSoundBank()),
      clock(clock_),
      gameClock(clock_),
      play(recorder)
{
    window.handler = this;
    settings = settingsFile.Load();
    // Scores the service could not take wait beside the settings.
    const std::string& settingsPath = settingsFile.Path();
    const size_t folder = settingsPath.find_last_of(kPathSeparator);
    if (folder != std::string::npos)
        highscore.KeepUnsentScoresIn(settingsPath.substr(0, folder + 1) + "unsent-scores");
    // The last confirmed name waits in the prompt: Return takes it, Backspace edits it.
    play.playerName = settings.name;
    ApplyVolumes();
    // The effects render while the window and its GL context come up, which take as long, and
    // the font's atlas is decoded meanwhile. (Not before the window's object: the video's start
    // may fork.)
    sound->StartLoading();
    if (const EmbeddedFile* atlas = FontFile("atlas")) {
        try {
            atlasAhead =
                std::async(std::launch::async, CGLTexFont::DecodeAtlas, atlas->data, atlas->size);
        } catch (const std::system_error&) {
            // Decoded at the first load instead.
        }
    }
}

CGmStage::~CGmStage()
{
    sound->ReleaseSounds();
    font.ForgetTexture();
    textures.DeleteAll();
}

bool CGmStage::OnInit()
{
    InitGlState();
    sound->Start();
    textures.UploadAll();
    // The first window starts the clocks. One made again (to switch to or from the full screen)
    // finds the game where it stood: restarted clocks would put every time the game keeps in the
    // future and hold it there for as long as the program had run.
    if (!windowMade) {
        clock.Restart();
        gameClock.Reset();
        windowMade = true;
    } else if (heldForWindow) {
        gameClock.Release();
        heldForWindow = false;
    }
    return true;
}

// The layout keeps its pixels in the full screen too; the window scales and centres it.
void CGmStage::OnResize()
{
    SetupProjection(window.width, window.height);
}

// Counterpart of OnExit, which drops the texture names and the font pointer: both are set up again
// here.
void CGmStage::OnRefresh()
{
    txtFont = window.font;
    textures.UploadAll();
}

bool CGmStage::OnExit()
{
    // The context is gone: the texture names died with it.
    textures.ForgetNames();
    txtFont = nullptr;
    // Until a new window comes, if one does, the game stands.
    if (!gameClock.Held()) {
        gameClock.Hold();
        heldForWindow = true;
    }
    return true;
}

void CGmStage::LoadResources()
{
    LoadFontAndSounds(false);
    clock.Restart();
    // Building the board again also empties the trail ring, whose cells are gone.
    play.board.Build();
    StartMarks::Mark("board");
    textures.UploadAll();
    StartMarks::Mark("textures uploaded");
    clock.Restart();
    gameClock.Reset();
    loaded = true;
}

// F9, for a sound designer: the sounds rendered again and the font read again, in any screen
// and in any phase of a game, which goes on where it stood. Its clock stands while the effects
// render, and its board and trail stay as they are.
void CGmStage::Reload()
{
    const bool held = gameClock.Held();
    gameClock.Hold();
    LoadFontAndSounds(true);
    textures.UploadAll();
    if (!held)
        gameClock.Release();
}

// The first load takes the sounds started with the stage; a reload renders them again.
void CGmStage::LoadFontAndSounds(bool again)
{
    font.ForgetTexture();
    textures.DeleteAll();
    if (again)
        sound->ReleaseSounds();
    if (atlasAhead.valid())
        font.LoadAtlas(atlasAhead.get(), textures);
    else if (const EmbeddedFile* atlas = FontFile("atlas"))
        font.LoadAtlas(atlas->data, atlas->size, textures);
    StartMarks::Mark("font atlas decoded");
    sound->LoadSounds();
    recorder.MusicPrepared();
    if (const EmbeddedFile* metrics = FontFile("metrics"))
        font.LoadMetrics(metrics->Text());
    StartMarks::Mark("font metrics");
}

bool CGmStage::OnFrame()
{
    const bool first = !loaded;
    if (first) {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        window.Swap();
        StartMarks::Mark("cleared frame shown");
        LoadResources();
    }
    Update();
    if (first)
        StartMarks::Mark("first frame update");
    Draw();
    if (first)
        StartMarks::Mark("first frame drawn");
    clock.Advance();
    glGetError();
    glFlush();
    glFinish();
    if (first)
        StartMarks::Mark("first frame finished");
    return true;
}

// Everything of the frame that changes the world, in the order the game has always had: the
// sound (and with it the beats), the service's answer, then the screen's own time.
void CGmStage::Update()
{
    recorder.Frame(gameClock.FrameTime());
    sound->StreamAudio(*this);
    if (const std::optional<CHighscoreClient::CAnswer> answer = highscore.Poll())
        TakeAnswer(*answer);
    // Once the last effect has ended a paused game has nothing to feed or move.
    window.quiet = Paused() && !sound->EffectsSounding();
    if (play.state == StageState::Play)
        UpdatePlay();
    else if (play.state == StageState::Highscore)
        UpdateTable();
    HoldPointer();
}

void CGmStage::Screenshot()
{
    screenshot.Grab();
    screenshot.Save();
}

// Splits at each newline, so the result has one line more than the text has newlines: an empty
// text gives one empty line, and a final newline adds an empty last line.
std::vector<std::string> CGmStage::TableLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}
