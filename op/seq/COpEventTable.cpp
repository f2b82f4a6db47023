/*
 * Matches an event number against a variable list of entries while the trigger is above 0. Entry
 * slots and match outputs share an index, both starting at 2, so one loop handles them as pairs.
 * Proc() rewrites the matches on each computed tick, while the entry count changes only in
 * Update().
 */
#include <cstdint>

#include "core/COp.h"
#include "seq/COpTkSeq.h"

// On a trigger, pulses every entry whose rounded value equals the rounded event number.
class COpEventTable : public COp {
public:
    enum {
        IN_EVENT,
        IN_TRIGGER,
        IN_FIRST_ENTRY
    };
    enum {
        OUT_ENTRIES,
        OUT_FLAG,
        OUT_FIRST_MATCH
    };

    COpEventTable() : COp(3, 3)
    {
        flags = FLAG_VARIN | FLAG_VAROUT;
        SetOptional(IN_FIRST_ENTRY);
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }
    void Update() override { out[OUT_ENTRIES] = inCount > 2 ? inCount - 2.0 : 0.0; }

    void Proc() override
    {
        if (!BeginProc() || inCount < IN_FIRST_ENTRY || outCount < OUT_FIRST_MATCH)
            return;

        double e = Connected(IN_EVENT) ? In(IN_EVENT) : 0.0;
        double flag = 0;
        bool fired = Connected(IN_TRIGGER) && In(IN_TRIGGER) > 0;
        int32_t n = op::RoundToInt(e);
        // Outputs without an entry slot of their own read as unconnected entries.
        for (uint32_t j = OUT_FIRST_MATCH; j < outCount; ++j) {
            bool connected = j < inCount && Connected(j);
            if (!fired) {
                // The value is not needed without a trigger, but the source is still pulled.
                if (connected)
                    Pull(j);
                out[j] = 0;
            } else if (connected) {
                double w = In(j);
                // Event 2.6 and entry 3.2 both round to 3 and match; duplicate entries each pulse.
                out[j] = op::RoundToInt(w) == n ? 1.0 : 0.0;
                flag = 1.0;
            } else {
                out[j] = 0;
            }
        }
        out[OUT_FLAG] = flag;
    }
};

COp* CreateOpEventTable()
{
    return new COpEventTable();
}
