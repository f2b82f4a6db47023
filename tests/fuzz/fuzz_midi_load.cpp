// Feeds arbitrary bytes to the MIDI file reader as a whole file, then plays what it kept for a
// few thousand ticks: neither may read outside what was loaded.
#include <cstddef>
#include <cstdint>

#include "CMidiFilePlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    static CMidiFilePlayer player;
    player.file.Load(bytes, size);
    player.sampleRate = 44100;
    player.bpm = 0;
    player.carry = 0;
    player.samplesLeft = 0;
    player.file.RewindTracks();
    // A tick per sample whatever the division, so that short runs still reach the loops.
    player.samplesPerTickInt = 0;
    player.samplesPerTickFrac = 0;
    for (int k = 0; k < 4096; ++k)
        player.AdvanceSample();
    return 0;
}
