/*
 * Simulates balls bouncing along a line and turns their hits into output pulses. Reset() reads the
 * seed and has Place() lay the balls out from it; Proc() handles a reset first, then lets Step()
 * move the balls and set the hit flags, which it copies to the outputs in the same tick. Step()
 * tests only neighbours, so the balls must stay in left-to-right order in the vector.
 */
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/COp.h"
#include "seq/COpTkRand.h"
#include "seq/COpTkSeq.h"

// Balls on the segment [-1, 1], one per output pair, colliding with each other and the walls;
// each trigger moves them one step and pulses the outputs of the balls that hit something.
class COpSeqColl1D : public COp {
public:
    enum {
        IN_TRIGGER,
        IN_RESTITUTION,
        IN_SEED,
        IN_RESET,
        IN_COUNT
    };

    COpSeqColl1D() : COp(IN_COUNT, 2)
    {
        flags = FLAG_VAROUT;
        SetOptional(IN_SEED);
        SetOptional(IN_RESET);
        RegisterInt(seed);
        RegisterInt(rand.state1);
        RegisterInt(rand.state2);
        balls.resize(outCount / 2);
        Validate();
    }
    COp* Clone() const override
    {
        COpSeqColl1D* copy = new COpSeqColl1D();
        copy->Assign(*this);
        copy->rand = rand;
        copy->balls = balls;
        copy->restitution = restitution;
        copy->Validate();
        return copy;
    }

    void Update() override
    {
        if (balls.size() != outCount / 2)
            balls.assign(outCount / 2, CBall());
    }

    void Reset() override
    {
        if (!invalid && Connected(IN_SEED))
            seed = op::RoundToInt(In(IN_SEED));
        Place();
        COp::Reset();
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        if (Connected(IN_RESET) && In(IN_RESET) > 0)
            Reset();
        restitution = static_cast<float>(In(IN_RESTITUTION));

        bool trigger = In(IN_TRIGGER) > 0;
        if (trigger)
            Step();
        // Ball i owns outputs 2i and 2i + 1: a hit on ball 3 puts 1 on output 6 and 3 on output 7.
        // Without a trigger the pulse drops to 0 but the index output holds.
        for (size_t i = 0; i < balls.size(); ++i) {
            if (trigger && balls[i].hit) {
                out[2 * i] = 1.0;
                out[2 * i + 1] = double(i);
            } else {
                out[2 * i] = 0;
                if (trigger)
                    out[2 * i + 1] = 0;
            }
        }
    }

private:
    struct CBall {
        float v = 0, m = 0, q = 0, x = 0;
        bool hit = false;
    };

    float Draw() { return static_cast<float>(rand.Next()); }

    // Ball i starts somewhere inside the i-th of N equal slots.
    void Place()
    {
        rand.state1 = seed;
        rand.state2 = COpTkRand::kModulus2;
        const float n = static_cast<float>(balls.size());
        // Draws go to the last ball first, four per ball, so changing this order changes the
        // layout that a seed gives.
        for (size_t k = balls.size(); k-- > 0;) {
            CBall& b = balls[k];
            float u1 = Draw(), u2 = Draw(), u3 = Draw(), u4 = Draw();
            b.hit = false;
            b.v = 0.15f * u1 * (u2 - 0.5f);
            b.q = u3 / n;
            b.m = b.q * 1e-6f;
            // For draws from 0 to 1 the ball fits its slot of width 2 / n: with n = 2, k = 1 and
            // u3 = 0.5, q is 0.25 and x lies between 0.25 and 0.5, inside the slot from 0 to 1.
            b.x = 2.0f * float(k) / n + b.q - 1.0f + u4 * (1.0f / n - b.q);
        }
    }

    void Step()
    {
        if (balls.empty())
            return;
        for (CBall& b : balls)
            b.x += b.v;

        // A bounce off the left wall shows in no flag: the first pair's test, or with one ball
        // the right wall's, decides the first ball's flag.
        CBall& first = balls.front();
        if (first.x - first.q < -1.0f) {
            first.x = first.q - 1.0f;
            first.v = -first.v;
        }
        const float e = restitution;
        for (size_t i = 0; i + 1 < balls.size(); ++i) {
            CBall& a = balls[i];
            CBall& b = balls[i + 1];
            float reach = a.q + b.q;
            float gap = b.x - a.x;
            if (gap <= reach) {
                float mass = a.m + b.m;
                // Both results need the old velocities, so neither is stored until both are known.
                // With equal masses and e = 1 the balls swap: 0.05 and -0.02 become -0.02 and
                // 0.05.
                float va = e * ((a.m - b.m) * a.v + 2.0f * b.m * b.v) / mass;
                float vb = e * ((b.m - a.m) * b.v + 2.0f * a.m * a.v) / mass;
                a.v = va;
                b.v = vb;
                float half = (reach - gap) * 0.5f;
                a.x -= half;
                b.x += half;
                // Only the left ball is flagged here; the right one is judged by its own next pair
                // or the right wall.
                a.hit = true;
            } else {
                a.hit = false;
            }
        }
        CBall& last = balls.back();
        if (last.x + last.q > 1.0f) {
            last.x = 1.0f - last.q;
            last.v = -last.v;
            last.hit = true;
        } else {
            last.hit = false;
        }
    }

    // Settings
    int32_t seed = 40692;

    COpTkRand rand;
    std::vector<CBall> balls;
    float restitution = 0;
};

COp* CreateOpSeqColl1D()
{
    return new COpSeqColl1D();
}
