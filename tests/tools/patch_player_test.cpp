// The player of `vornik-patch play` on a fake sound card and fake MIDI ports: what reaches the
// output, where MIDI messages land, the fade of a reload and the meters.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/COpGraph.h"
#include "EmbeddedFile.h"
#include "FakeAudio.h"
#include "MidiFixtures.h"
#include "PatchPlayer.h"
#include "PlayMidi.h"

namespace {

// Two taps reading output `out` of operator 0x20, then `body`.
std::string Taps(const std::string& left, const std::string& right, const std::string& body)
{
    return ":COpNop::1::1:" + left + "::1:::::\n:COpNop::2::1:" + right + "::1:::::\n" + body;
}

std::string Constant(double value)
{
    return Taps("20:", "20:", ":COpValue::20:c::1:" + std::to_string(value) + "::::\n");
}

// A device input 0x10 feeding key voices 0x20 on channel 0: the left tap shows the first
// voice's note-on pulse, the right tap its note-off pulse.
const std::string kKeyPatch = Taps("20:2", "20:3",
                                   ":COpMidiDevIn::10::0:1::0:1:0:0:\n"
                                   ":COpMidiInKey::20:2:2:10:::21:::6:::::::1:0:0:0:\n"
                                   ":COpValue::21:c::1:0::::\n");

// A device output 0x30 sending note 64 on channel 2 whenever the constant 0x31 is above 0.
const std::string kSendPatch = Taps("32:", "32:",
                                    ":COpMidiDevOut::30::0:1::0:1:0:0:\n"
                                    ":COpMidiOut::32:1:5:30:::31:::33:::34:::35:::1::0:1:0:0:\n"
                                    ":COpValue::31:c::1:1::::\n"
                                    ":COpValue::33:c::1:2::::\n"
                                    ":COpValue::34:c::1:64::::\n"
                                    ":COpValue::35:c::1:90::::\n");

// A player on a fake device, its blocks recorded as they go out.
struct Rig {
    Rig() = default;
    ~Rig() { gOpGraph.Clear(); }

    // In blocks, as vornik-patch computes by default.
    void Load(const std::string& text, COpGraph::EEval eval = COpGraph::EEval::kBlock)
    {
        gOpGraph.SetEvaluation(eval);
        ASSERT_TRUE(gOpGraph.Prepare(text.c_str()))
            << "line " << gOpGraph.lastError.line << ": " << gOpGraph.lastError.reason;
    }

    void Begin(uint64_t limit = 0, bool hold = false)
    {
        out.Open();
        player.recorder = [this](const int16_t* samples, uint32_t frames) {
            played.insert(played.end(), samples, samples + 2 * frames);
            return true;
        };
        player.Begin({}, limit, hold);
        out.Start();
    }

    // Lets the device play `frames`, then gives the player one pass.
    bool Play(uint32_t frames)
    {
        device.Last().Consume(frames);
        return player.Pass();
    }

    test::FakeAudioDevice device;
    CAudioOut out{device};
    CPatchPlayer player{out, device};
    std::vector<int16_t> played;  // interleaved left, right
};

class Player : public ::testing::Test, protected Rig {};

// The frames at which a channel is at full scale.
std::vector<size_t> FullScaleAt(const std::vector<int16_t>& samples, int channel)
{
    std::vector<size_t> at;
    for (size_t f = 0; 2 * f + 1 < samples.size(); ++f)
        if (samples[2 * f + channel] == 32760)
            at.push_back(f);
    return at;
}

TEST_F(Player, PlaysWhatTheOutputHasRoomForAndEndsAtTheLimit)
{
    Load(Constant(0.5));
    Begin(3000);
    EXPECT_TRUE(player.Pass());
    EXPECT_TRUE(played.empty()) << "no room right after the start";
    EXPECT_TRUE(Play(CPatchPlayer::kMinWriteFrames - 1));
    EXPECT_TRUE(played.empty()) << "too little room to be worth a write";
    EXPECT_TRUE(Play(1900));
    EXPECT_EQ(played.size(), 2u * 1900 + 2 * (CPatchPlayer::kMinWriteFrames - 1));
    EXPECT_FALSE(Play(2048));
    EXPECT_EQ(player.Frames(), 3000u);
    EXPECT_EQ(played.size(), 6000u);
    for (int16_t sample : played)
        ASSERT_EQ(sample, 16380);
}

TEST_F(Player, MidiNotesReachTheKeyVoicesAtTheFirstSampleAfterThem)
{
    test::FakePorts ports(2);
    {
        CPlayMidi midi(MidiPorts());
        std::string error;
        ASSERT_TRUE(midi.ChooseIn("1", error)) << error;
        EXPECT_EQ(ports.openIn, 1);
        Load(kKeyPatch);
        Begin();
        ASSERT_TRUE(Play(1000));
        ports.Deliver(0x90, 60, 100);
        ASSERT_TRUE(Play(1000));
        ports.Deliver(0x80, 60, 0);
        ASSERT_TRUE(Play(1000));
        EXPECT_EQ(midi.LastMessage(), "ch1 note-off 60");
        gOpGraph.Clear();
    }
    ASSERT_EQ(played.size(), 2u * 3000);
    // A pulse lasts the tick of the message and the next.
    EXPECT_EQ(FullScaleAt(played, 0), (std::vector<size_t>{1000, 1001}));
    EXPECT_EQ(FullScaleAt(played, 1), (std::vector<size_t>{2000, 2001}));
}

TEST_F(Player, MidiOutputGoesThroughTheChosenPort)
{
    test::FakePorts ports(3);
    {
        CPlayMidi midi(MidiPorts());
        std::string error;
        ASSERT_TRUE(midi.ChooseOut("port 2", error)) << error;
        EXPECT_EQ(ports.openOut, 2);
        Load(kSendPatch);
        Begin(200);
        EXPECT_FALSE(Play(200));
        gOpGraph.Clear();
    }
    ASSERT_EQ(ports.sent.size(), 200u) << "one message per tick while send is above 0";
    EXPECT_EQ(ports.sent[0], (test::Bytes{0x92, 64, 90}));
}

// The README's keyboard patch: a key held sounds at its pitch, and its release dies away.
TEST_F(Player, TheKeyboardPatchSoundsAtThePitchOfTheKeyHeld)
{
    test::FakePorts ports(1);
    CPlayMidi midi(MidiPorts());
    std::string error;
    ASSERT_TRUE(midi.ChooseIn("0", error)) << error;
    std::ifstream file(VORNIK_KEYS_PATCH);
    std::stringstream text;
    text << file.rdbuf();
    Load(text.str());
    Begin();
    ASSERT_TRUE(Play(2048));
    ports.Deliver(0x90, 69, 100);
    for (int k = 0; k < 22; ++k)
        ASSERT_TRUE(Play(2048));
    ports.Deliver(0x80, 69, 0);
    for (int k = 0; k < 22; ++k)
        ASSERT_TRUE(Play(2048));
    gOpGraph.Clear();

    const size_t start = 2048, release = start + 22 * 2048;
    for (size_t f = 0; f < start; ++f)
        ASSERT_EQ(played[2 * f], 0) << f;
    size_t crossings = 0;
    for (size_t f = start + 22050; f < start + 44100; ++f)
        crossings += played[2 * (f - 1)] < 0 && played[2 * f] >= 0;
    EXPECT_NEAR(crossings, 220, 1) << "440 Hz";
    int16_t peak = 0;
    for (size_t f = release + 20000; f < release + 22050; ++f)
        peak = std::max<int16_t>(peak, std::abs(played[2 * f]));
    EXPECT_EQ(peak, 0) << "the release is over after 0.3 s";
}

TEST(PlayMidi, PortsAreChosenByNumberOrNameAndUnknownOnesRefused)
{
    test::FakePorts ports(2);
    struct Case {
        const char* choice;
        bool found;
        int opened;
    };
    for (const Case& c :
         {Case{"0", true, 0}, Case{"1", true, 1}, Case{"PORT 1", true, 1}, Case{"2", false, -1},
          Case{"keyboard", false, -1}, Case{"99999999999", false, -1}}) {
        CPlayMidi midi(MidiPorts());
        std::string error;
        EXPECT_EQ(midi.ChooseIn(c.choice, error), c.found) << c.choice;
        EXPECT_EQ(ports.openIn, c.opened) << c.choice;
        if (!c.found) {
            EXPECT_NE(error.find(c.choice), std::string::npos) << error;
        }
        ports.openIn = -1;
    }
}

TEST(PlayMidi, TheLastMessageReadsAsAPersonNamesIt)
{
    test::FakePorts ports(1);
    CPlayMidi midi(MidiPorts());
    std::string error;
    ASSERT_TRUE(midi.ChooseIn("0", error));
    EXPECT_EQ(midi.LastMessage(), "");
    struct Case {
        uint8_t status, data1, data2;
        const char* said;
    };
    for (const Case& c :
         {Case{0x90, 60, 100, "ch1 note-on 60 vel 100"}, Case{0x91, 60, 0, "ch2 note-off 60"},
          Case{0x8F, 61, 9, "ch16 note-off 61"}, Case{0xB3, 7, 64, "ch4 cc7=64"},
          Case{0xC5, 12, 0, "ch6 program 12"}, Case{0xD0, 99, 0, "ch1 pressure 99"},
          Case{0xA2, 60, 33, "ch3 key 60 pressure 33"}, Case{0xE0, 0, 64, "ch1 bend 8192"}}) {
        ports.Deliver(c.status, c.data1, c.data2);
        EXPECT_EQ(midi.LastMessage(), c.said);
    }
}

TEST(PlayMidi, APortThatGoesAwayIsSaidOnceAndTakenAgainWhenBack)
{
    test::FakePorts ports(2);
    CPlayMidi midi(MidiPorts());
    std::string error;
    ASSERT_TRUE(midi.ChooseIn("1", error));
    EXPECT_TRUE(midi.Check().empty());
    ports.count = 1;
    EXPECT_EQ(midi.Check(),
              (std::vector<std::string>{"MIDI input 'port 1' went away; play goes on"}));
    EXPECT_TRUE(midi.Check().empty()) << "said once";
    ports.count = 2;
    EXPECT_EQ(midi.Check(), (std::vector<std::string>{"MIDI input: port 1 again"}));
    EXPECT_EQ(ports.openIn, 1);
}

TEST_F(Player, AReplacedGraphFadesOutAndTheNewOneInAtABlockBoundary)
{
    Load(Constant(0.5));
    Begin(0, true);
    ASSERT_TRUE(Play(1000));
    int loads = 0;
    player.loaded = [&](bool ok) { loads += ok; };
    player.Replace(Constant(-0.25));
    ASSERT_TRUE(Play(1000));
    EXPECT_EQ(played.size(), 2u * (1000 + CPatchPlayer::kFadeFrames)) << "the fade ends a block";
    ASSERT_TRUE(Play(1000));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(player.Switches(), 1u);
    const uint32_t fade = CPatchPlayer::kFadeFrames;
    for (size_t f = 0; f < played.size() / 2; ++f) {
        double expected = 0.5;
        if (f >= 1000 && f < 1000 + fade)
            expected = 0.5 * (1000 + fade - 1 - f) / fade;
        else if (f >= 1000 + fade && f < 1000 + 2 * fade)
            expected = -0.25 * (f - 1000 - fade) / fade;
        else if (f >= 1000 + 2 * fade)
            expected = -0.25;
        ASSERT_EQ(played[2 * f], static_cast<int16_t>(std::trunc(expected * 32760))) << f;
    }
}

// Play in blocks against play sample by sample by the pull evaluation (a probe of the stop
// count makes the player take blocks of one), on passes of random sizes: the host values set
// at their ticks, a probe's rises, a reload's fades, a patch's stop.
TEST(PlayerBlocks, PlayAsTheyDoSampleBySample)
{
    struct Case {
        const char* name;
        const char* patch;
        std::vector<CHostSet> sets;
        const char* replacement;  // taken after the third pass
        bool probe;
    };
    const std::vector<Case> cases = {
        {"the music with a seed and a restart",
         "music",
         {{0, 2, 777}, {30001, 1, 1}, {30002, 1, 0}},
         nullptr,
         false},
        {"the music with its beats counted", "music", {{0, 2, 5}}, nullptr, true},
        {"an effect that stops, replaced while it sounds", "effect3", {}, "effect7", false},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> played[2];
        uint64_t rises[2] = {};
        for (int k = 0; k < 2; ++k) {
            Rig rig;
            rig.Load(FindBuiltinPatch(c.patch)->Text(),
                     k == 0 ? COpGraph::EEval::kBlock : COpGraph::EEval::kPull);
            for (const char* probe : {c.probe ? "p2h:0" : nullptr, k == 1 ? "stop" : nullptr}) {
                CPatchPlayer::CWatched w;
                std::string error;
                if (probe) {
                    ASSERT_TRUE(ParseProbe(probe, w.probe, error)) << error;
                    rig.player.watched.push_back(w);
                }
            }
            rig.out.Open();
            rig.player.recorder = [&](const int16_t* samples, uint32_t frames) {
                played[k].insert(played[k].end(), samples, samples + 2 * frames);
                return true;
            };
            rig.player.Begin(c.sets, 60000, true);
            rig.out.Start();
            std::mt19937 rng(11);
            for (int pass = 0; pass < 400 && rig.Play(rng() % (CAudioOut::kRingFrames + 1)); ++pass)
                if (pass == 3 && c.replacement)
                    rig.player.Replace(FindBuiltinPatch(c.replacement)->Text());
            EXPECT_EQ(rig.player.Frames(), 60000u) << c.name;
            if (c.replacement) {
                EXPECT_EQ(rig.player.Switches(), 1u) << c.name;
            }
            if (c.probe)
                rises[k] = rig.player.watched.front().rises;
        }
        gOpGraph.SetEvaluation(COpGraph::EEval::kPlan);
        EXPECT_TRUE(played[0] == played[1]) << c.name;
        EXPECT_EQ(rises[0], rises[1]) << c.name;
        if (c.probe) {
            EXPECT_GT(rises[0], 3u) << c.name;
        }
    }
}

TEST(PlayerQuit, APatchThatQuitsEndsPlayOrWaitsSilentlyForANewText)
{
    // The system operator's quit input (slot 0) reads the constant 1; the right tap reads the
    // system operator, so it is computed.
    const std::string quits = Taps("20:", "21:",
                                   ":COpValue::20:c::1:0.5::::\n"
                                   ":COpSys::21::4:22:::::1:::1:::1:7:::::::::::::\n"
                                   ":COpValue::22:c::1:1::::\n");
    for (bool hold : {false, true}) {
        SCOPED_TRACE(hold ? "held" : "not held");
        Rig rig;
        rig.Load(quits);
        rig.Begin(0, hold);
        EXPECT_EQ(rig.Play(1000), hold);
        EXPECT_TRUE(rig.player.Quit());
        EXPECT_TRUE(rig.player.Ended());
        // Nothing but the quit's own sample is played after it.
        ASSERT_EQ(rig.played.size(), 2000u);
        EXPECT_EQ(rig.played[0], 16380);
        EXPECT_EQ(rig.played[2], 0);
    }
}

TEST(PlayerLevels, ArePeakAndMeanSquareOfWhatWasPlayedWithClipsCounted)
{
    struct Case {
        double value;
        double peak;
        uint64_t clips;
    };
    for (const Case& c : {Case{0.5, 0.5, 0}, Case{-0.75, 0.75, 0}, Case{1.0, 1.0, 0},
                          Case{-1.5, 1.5, 1000}, Case{0, 0, 0}}) {
        SCOPED_TRACE(c.value);
        Rig rig;
        rig.Load(Constant(c.value));
        rig.Begin(1000);
        rig.Play(1000);
        CPatchPlayer::CLevels levels = rig.player.TakeLevels();
        EXPECT_EQ(levels.frames, 1000u);
        for (const CPatchPlayer::CLevel& level : levels.channel) {
            EXPECT_EQ(level.peak, c.peak);
            EXPECT_DOUBLE_EQ(level.sumSquares, 1000 * c.value * c.value);
            EXPECT_EQ(level.clips, c.clips);
        }
        EXPECT_EQ(rig.player.TakeLevels().frames, 0u) << "taken";
    }
}

TEST_F(Player, AnUnderrunIsCountedOncePerTimeTheDeviceRanDry)
{
    Load(Constant(0.5));
    Begin();
    ASSERT_TRUE(Play(1000));
    EXPECT_EQ(player.Underruns(), 0u);
    ASSERT_TRUE(Play(4096));
    EXPECT_EQ(player.Underruns(), 1u);
    ASSERT_TRUE(Play(1000));
    ASSERT_TRUE(Play(CAudioOut::kRingFrames - 1));
    EXPECT_EQ(player.Underruns(), 1u) << "room, but not empty";
    ASSERT_TRUE(Play(4096));
    EXPECT_EQ(player.Underruns(), 2u);
}

}  // namespace
