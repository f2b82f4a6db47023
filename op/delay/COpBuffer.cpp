#include <cmath>

#include "core/COpTkFmod.h"
#include "core/COp.h"
#include "delay/COpTkDelayLine.h"

// A sample table with one read port and write pairs (value, position) from slot 3 on.
class COpBuffer : public COp {
public:
    enum {
        IN_READ,
        IN_LENGTH,
        IN_CLEAR,
        IN_VALUE0,
        IN_POSITION0,
        IN_COUNT
    };

    COpBuffer() : COp(IN_COUNT, 1)
    {
        SetOptional(IN_CLEAR);
        SetOptional(IN_VALUE0);
        SetOptional(IN_POSITION0);
        RegisterUint(interpolate);
        RegisterUint(writeOps);
        table.Resize(1);
        Reset();
        Validate();
    }

    COp* Clone() const override
    {
        COpBuffer* copy = new COpBuffer();
        copy->Assign(*this);
        copy->table.CopyFrom(table);
        copy->Validate();
        return copy;
    }

    void Reset() override
    {
        if (inCount > IN_LENGTH && Connected(IN_LENGTH)) {
            uint32_t n = op::RoundLength(In(IN_LENGTH));
            if (n != table.capacity)
                table.Resize(n == 0 ? 1 : n);
        }
        table.Clear();
        COp::Reset();
    }

    // Without a length slot there is no table to speak of.
    void Validate() override
    {
        COp::Validate();
        if (inCount <= IN_LENGTH)
            invalid = true;
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        if (inCount > IN_CLEAR && Connected(IN_CLEAR) && In(IN_CLEAR) > 0)
            Reset();

        uint32_t n = op::RoundLength(In(IN_LENGTH));
        if (n > table.capacity)
            table.Resize(n);
        if (n != table.count)
            table.count = std::min(n, table.capacity);

        double p = In(IN_READ);
        out[0] = Read(interpolate ? p : std::round(p));

        // Writes come after the read: a value written now is read on the next tick at the
        // earliest. An incomplete last pair is ignored.
        for (uint32_t j = 0; IN_POSITION0 + 2 * j < inCount; ++j)
            WritePair(j);
    }

private:
    // A position that is not finite reads 0; an empty table reads its one entry, where the
    // writes of an empty table go.
    double Read(double p) const
    {
        if (!std::isfinite(p))
            return 0;
        double length = table.count;
        double i;
        double phi = std::modf(p, &i);
        if (length == 0)
            i = 0;
        else if (std::fabs(i) >= length)
            i = op::Fmod(i, length);
        if (i < 0)
            i = i + length;
        uint32_t at = static_cast<uint32_t>(i);
        uint32_t next = at + 1 >= table.count ? 0 : at + 1;
        return (1 - phi) * table.buffer[at] + phi * table.buffer[next];
    }

    void WritePair(uint32_t j)
    {
        uint32_t valueSlot = IN_VALUE0 + 2 * j;
        uint32_t positionSlot = IN_POSITION0 + 2 * j;
        if (!Connected(valueSlot) || !Connected(positionSlot))
            return;

        // A position that is not finite skips the pair, as a negative one does.
        double k = 0;
        if (table.count != 0) {
            double position = In(positionSlot);
            if (!std::isfinite(position))
                return;
            k = op::Fmod(std::round(position), static_cast<double>(table.count));
            if (k < 0)
                return;
        }

        double v = In(valueSlot);
        double& entry = table.buffer[static_cast<uint32_t>(k)];
        uint32_t op = j < 16 ? (writeOps >> (2 * j)) & 3 : 0;
        if (op == 1)
            entry = entry + v;
        else if (op == 2)
            entry = entry * v;
        else
            entry = v;
    }

    // Settings
    uint32_t interpolate = 0;
    uint32_t writeOps = 0;  // two bits per write pair: 0 and 3 store, 1 adds, 2 multiplies

    // History
    COpTkDelayLine<> table;  // its count is the table length
};

COp* CreateOpBuffer()
{
    return new COpBuffer();
}
