#include "CMidiFilePlayer.h"

#include <cmath>

void CMidiFilePlayer::Rewind()
{
    tickPos = 0;
    samplesLeft = 0;
    carry = 0;
    file.RewindTracks();
    ClearState();
}

void CMidiFilePlayer::UpdateTiming()
{
    if (file.division == 0)
        return;
    double b = std::fabs(bpm);
    // A tempo that is not a number plays at the default, as 0 does.
    if (b == 0 || std::isnan(b))
        b = 120;
    samplesPerBeat = sampleRate * 60.0 / b;
    double s = samplesPerBeat / file.division;
    // A tick longer than the counter can hold (a tempo near 0) is held at the longest one.
    if (s >= 4294967295.0) {
        samplesPerTickInt = UINT32_MAX - 1;
        samplesPerTickFrac = 0;
        return;
    }
    samplesPerTickInt = static_cast<uint32_t>(s);
    samplesPerTickFrac = s - samplesPerTickInt;
}

void CMidiFilePlayer::ServeTrack(CMidiTrack& track)
{
    for (;;) {
        if (track.countdown != 0) {
            --track.countdown;
            return;
        }
        if (track.finished)
            return;

        const CMidiEvent* due = nullptr;
        uint32_t next = track.cursor == CMidiTrack::BEFORE_FIRST ? 0 : track.cursor + 1;
        if (next >= track.events.size()) {
            // Past the end marker: the track starts again and sends nothing in this pass.
            next = 0;
            if (track.period == 0) {
                // Every delta is 0: looping would never leave this boundary.
                track.finished = true;
                return;
            }
        } else {
            due = track.pendingEvent;
        }
        track.cursor = next;
        track.pendingEvent = &track.events[next];
        track.countdown = track.pendingEvent->delta;

        if (due)
            ProcessMessage(due->status, due->data1, due->data2);

        if (track.countdown != 0) {
            --track.countdown;
            return;
        }
    }
}

void CMidiFilePlayer::AdvanceSample()
{
    if (samplesLeft != 0) {
        --samplesLeft;
        return;
    }

    for (auto& track : file.tracks)
        ServeTrack(*track);

    samplesLeft = samplesPerTickInt;
    carry += samplesPerTickFrac;
    if (carry >= 1) {
        carry -= 1;
        samplesLeft += 1;
    }
    ++tickPos;
    // Less than one sample per tick is outside what the player keeps time for: every sample is
    // then a boundary.
    if (samplesLeft != 0)
        --samplesLeft;
}
