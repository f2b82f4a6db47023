// The player's few remembered choices: the last confirmed name, the volume and mute, and their
// text form. CSettingsFile reads and writes the file that keeps them.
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

    // The text form: "name=...", "volume=N", "mute=0|1", then "music=N", "effects=N" and
    // "board=standard|colourblind" where they differ from the defaults, one per line.
    std::string Format() const;
    // Parses text into settings; what it could not use is described in problem (empty if none),
    // with unprintable bytes escaped.
    static CSettings Parse(const std::string& text, std::string& problem);
    // s with every byte outside printable ASCII, and the backslash, written as \xNN.
    static std::string Escaped(const std::string& s);
    // A path, or a message that names one, as Escaped writes it but for the platform's folder
    // separator: a Windows path is full of backslashes, and no name in it holds one.
    static std::string EscapedPath(const std::string& s);

    static bool ValidName(const std::string& name);
};
