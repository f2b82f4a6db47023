#include <cstdint>
#include <vector>

#include "core/COp.h"
#include "seq/COpTkSeq.h"

// Plays the primes from a start index up to a table size, then again from the start index.
class COpSeqPrime : public COp {
public:
    enum {
        IN_TRIGGER,
        IN_START,
        IN_SIZE,
        IN_RESET,
        IN_COUNT
    };

    // The table is sized by a signal; beyond this many primes (the last is 180181) a size is
    // limited, which keeps both the memory and the work of one tick small.
    static constexpr uint32_t kMaxSize = 16384;

    COpSeqPrime() : COp(IN_COUNT, 1)
    {
        SetOptional(IN_RESET);
        RegisterUint(position);
        Validate();
    }
    COp* Clone() const override
    {
        COpSeqPrime* copy = new COpSeqPrime();
        copy->Assign(*this);
        copy->primes = primes;
        copy->startIndex = startIndex;
        copy->sizeInput = sizeInput;
        copy->startInput = startInput;
        copy->Validate();
        return copy;
    }

    void Reset() override
    {
        position = startIndex;
        COp::Reset();
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        if (Connected(IN_RESET) && In(IN_RESET) > 0)
            Reset();

        double size = In(IN_SIZE);
        if (size != sizeInput) {
            sizeInput = size;
            Resize(static_cast<uint32_t>(op::AbsInt(op::RoundToInt(size))));
            startInput = In(IN_START);
            ApplyStart();
        }
        double start = In(IN_START);
        if (start != startInput) {
            startInput = start;
            ApplyStart();
        }

        if (In(IN_TRIGGER) > 0)
            out[0] = NextPrime();
    }

private:
    void Resize(uint32_t size)
    {
        size = size < 1 ? 1 : size > kMaxSize ? kMaxSize : size;
        primes.resize(size, 0);
        primes[0] = 2;
        if (startIndex > size - 1)
            startIndex = size - 1;
        if (position >= size)
            position = startIndex;
    }

    void ApplyStart()
    {
        uint32_t k = static_cast<uint32_t>(op::AbsInt(op::RoundToInt(startInput)));
        uint32_t last = static_cast<uint32_t>(primes.size()) - 1;
        if (k != startIndex)
            startIndex = k < last ? k : last;
        ComputeUpTo(position < primes.size() ? position : last);
    }

    // Fills the missing entries up to `index`, each the smallest number above the one before
    // that no earlier entry divides. Testing the earlier primes up to the square root decides
    // the same as testing all of them.
    void ComputeUpTo(uint32_t index)
    {
        for (uint32_t i = 1; i <= index; ++i) {
            if (primes[i] != 0)
                continue;
            uint32_t candidate = primes[i - 1];
            for (bool divided = true; divided;) {
                ++candidate;
                divided = false;
                for (uint32_t j = 0; j < i && primes[j] * primes[j] <= candidate; ++j)
                    if (candidate % primes[j] == 0) {
                        divided = true;
                        break;
                    }
            }
            primes[i] = candidate;
        }
    }

    uint32_t NextPrime()
    {
        if (position >= primes.size())
            position = startIndex;
        if (primes[position] == 0)
            ComputeUpTo(position);
        return primes[position++];
    }

    // Settings
    uint32_t position = 0;

    // Inputs
    double sizeInput = 0;
    double startInput = 0;

    std::vector<uint32_t> primes = std::vector<uint32_t>(1, 2);
    uint32_t startIndex = 0;
};

COp* CreateOpSeqPrime()
{
    return new COpSeqPrime();
}
