// What the commands of vornik-patch share: exit statuses, reading and loading a patch with the
// loader's reason, the host-interface settings and the probes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Os.h"
#include "core/COp.h"
#include "core/COpGraph.h"

struct sf_private_tag;

constexpr int kExitOk = 0;
constexpr int kExitRejected = 1;
constexpr int kExitUsage = 2;

// The built-in patches are a few kilobytes; a larger file is not a patch (or /dev/zero).
constexpr size_t kMaxPatchBytes = size_t(16) << 20;

// Prints the usage error as one line and returns kExitUsage.
int UsageError(const std::string& message);
bool IsHelp(std::string_view arg);
bool ParseUnsigned(const std::string& text, uint64_t& value);
// A number of seconds from 0 to 86400, as whole frames (rounded down).
bool ParseSeconds(const std::string& text, uint64_t& frames);

// Reads PATCH (a file, '-' or builtin:NAME) into text; on failure prints why and returns false.
bool ReadPatch(const std::string& patch, std::string& text);
// Loads the patch text into the graph; on failure prints the loader's reason with its line and
// field, the name first.
bool LoadPatch(const std::string& name, const std::string& text);

struct CProbe {
    enum EKind {
        OUTPUT,
        STOP,
        PATCH_TO_HOST
    } kind = STOP;
    COp* op = nullptr;
    uint32_t index = 0;  // the output, or the element of patchToHost
};

// Reads "ID:OUT", "p2h:K" or "stop" against the loaded graph; false with the usage error.
bool ParseProbe(const std::string& text, CProbe& probe, std::string& error);
// Once the patch is prepared: a p2h probe must name an element of the host interface.
bool CheckProbe(const CProbe& probe, std::string& error);
double ProbeValue(const CProbe& probe);

// One --set h2p:K=V@T.
struct CHostSet {
    uint64_t tick = 0;
    uint32_t element = 0;
    double value = 0;
};

// Reads "h2p:K=V@T", or also "h2p:K=V" (from tick 0) unless the tick is required; false when
// it has another form.
bool ParseHostSet(const std::string& text, CHostSet& set, bool tickRequired = true);
// Adds the --set given as text; on a bad form reports the usage error and returns false.
bool AddHostSet(const std::string& text, std::vector<CHostSet>& sets, int& status,
                bool tickRequired = true);
// After the patch is prepared: every element named must exist in its host interface. Sorts the
// sets by tick, keeping the command line's order within a tick.
bool CheckHostSets(std::vector<CHostSet>& sets, int& status);
// Applies the sets due before tick; next is the first set not yet applied.
void ApplyHostSets(const std::vector<CHostSet>& sets, size_t& next, uint64_t tick);
// Applies the sets due at `tick`, then computes a block of at most `most` samples (and at most
// COpGraph::kMaxBlock) that ends where the next set is due; returns how many it gave.
uint32_t ComputeToNextSet(const std::vector<CHostSet>& sets, size_t& nextSet, uint64_t tick,
                          uint64_t most, double* left, double* right,
                          const COpGraph::CBlockEnd& end);

// A 44100 Hz stereo WAV file written beside its target and renamed over it when it is complete,
// so that a failed or interrupted write leaves no file.
class CWavFile {
public:
    CWavFile() = default;
    CWavFile(const CWavFile&) = delete;
    CWavFile& operator=(const CWavFile&) = delete;
    ~CWavFile() { Abandon(); }

    // False with the line to print when the file cannot be made.
    bool Open(const std::string& path, bool asFloat, std::string& error);
    bool Write(const int16_t* samples, size_t frames);
    bool Write(const float* samples, size_t frames);
    // Completes the header and renames; false (and no file) when anything failed.
    bool Commit(std::string& error);
    void Abandon();
    uint64_t Frames() const { return frames; }

    // For a signal handler: removes the file being written, if any.
    static void RemovePartial();

private:
    sf_private_tag* file = nullptr;  // SNDFILE
    std::optional<CFileReplacement> replacement;
    uint64_t frames = 0;
    bool ok = true;
};
