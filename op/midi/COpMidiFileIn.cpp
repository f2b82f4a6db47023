#include "midi/COpMidiFileIn.h"

#include <cmath>

COpMidiFileIn::COpMidiFileIn() : COp(IN_COUNT, OUT_COUNT)
{
    SetOptional(IN_TEMPO);
    RegisterUint(nameLength);
    for (uint32_t& word : nameWord)
        RegisterUint(word);
    player.ClearState();
    Validate();
}

COpMidiFileIn::~COpMidiFileIn()
{
    player.DetachAll();
}

// A copy reads its file at the next Update().
COp* COpMidiFileIn::Clone() const
{
    return CloneOp(*this);
}

// The name's bytes come from the words from the least significant byte up and end after
// nameLength bytes; a zero byte before that ends the name there, as opening it would. A length
// above 16 names no file the settings can carry: it is refused.
bool COpMidiFileIn::Name(char (&name)[MAX_NAME + 1]) const
{
    if (nameLength > MAX_NAME)
        return false;
    for (uint32_t k = 0; k < nameLength; ++k)
        name[k] = static_cast<char>((nameWord[k / 4] >> (8 * (k % 4))) & 0xFF);
    name[nameLength] = '\0';
    return true;
}

void COpMidiFileIn::ReportFile()
{
    const CMidiFile& file = player.file;
    uint32_t length = 0;
    for (const auto& track : file.tracks)
        if (track->length > length)
            length = track->length;
    out[OUT_TRACKS] = static_cast<double>(file.tracks.size());
    out[OUT_DIVISION] = file.division;
    out[OUT_LENGTH] = length;
    out[OUT_FILE_BPM] = file.tempo != 0 ? 60000000.0 / file.tempo : 0.0;
}

void COpMidiFileIn::Update()
{
    char name[MAX_NAME + 1];
    bool named = Name(name);
    player.sampleRate = 44100;

    bool loaded = false;
    if (named)
        loaded = player.file.Load(name);
    else
        player.file.Clear();
    if (loaded) {
        player.tickPos = 0;
        player.samplesLeft = 0;
        player.carry = 0;
        player.file.RewindTracks();
        player.ClearState();
        player.bpm = player.file.tempo != 0 ? 60000000.0 / player.file.tempo : 0.0;
        player.UpdateTiming();
    }
    // A failed load keeps the song clock, the tables and the tick length as they were; the
    // tracks read before a broken chunk still play.
    ReportFile();
}

void COpMidiFileIn::Reset()
{
    player.Rewind();
    COp::Reset();
}

void COpMidiFileIn::Proc()
{
    if (!BeginProc())
        return;

    if (Connected(IN_TEMPO)) {
        double v = std::fabs(In(IN_TEMPO));
        if (v != player.bpm) {
            player.bpm = v;
            player.UpdateTiming();
        }
    }

    if (player.tickPos >= out[OUT_LENGTH]) {
        player.tickPos = 0;
        out[OUT_LOOP] = 1;
        out[OUT_POSITION] = 0;
    } else {
        out[OUT_LOOP] = 0;
        out[OUT_POSITION] = player.tickPos;
    }

    player.AdvanceSample();
}

COp* CreateOpMidiFileIn()
{
    return new COpMidiFileIn();
}
