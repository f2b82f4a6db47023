// The player's few remembered choices: the last confirmed name, the volume and mute. One small
// text file under the user's configuration folder, read leniently and written atomically.
#pragma once

#include <string>

struct CSettings {
    static constexpr int kVolumeMax = 100;
    static constexpr int kVolumeStep = 10;

    std::string name;  // empty: no name confirmed yet
    int volume = kVolumeMax;  // percent, 0 ... 100: the whole mix
    bool mute = false;
    int music = kVolumeMax;  // percent of the music in the mix
    int effects = kVolumeMax;  // percent of the effects in the mix
    bool colourBlind = false;  // the board's look for colour-blind players

    // The volume as a factor of the mix: 0 while muted.
    double Gain() const { return mute ? 0.0 : volume / 100.0; }
    void StepVolume(int steps);
    // Steps one of the volumes in tenths, kept within 0 ... 100.
    static void Step(int& percent, int steps);

    // $XDG_CONFIG_HOME/vornik/settings, else ~/.config/vornik/settings; empty when neither
    // variable names a folder.
    static std::string DefaultPath();

    // Reads path. A missing, empty or garbled file, or any field that is not valid, keeps the
    // defaults for what it could not read and says so in one line on stderr.
    static CSettings Load(const std::string& path);
    // Writes to a temporary file beside path and renames it over path, creating the folder
    // when needed; false (and one line on stderr) when that fails, the old file then untouched.
    bool Save(const std::string& path) const;

    // The text form: "name=...", "volume=N", "mute=0|1", then "music=N", "effects=N" and
    // "board=standard|colourblind" where they differ from the defaults, one per line.
    std::string Format() const;
    // Parses text into settings; what it could not use is described in problem (empty if none).
    static CSettings Parse(const std::string& text, std::string& problem);

    static bool ValidName(const std::string& name);
};
