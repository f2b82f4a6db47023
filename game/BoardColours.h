// The two block colours of the board, in the game's own look or in the look for colour-blind
// players. The second keeps a warm amber beside a green, as the first, but sets them far apart in
// lightness: every common kind of colour blindness still tells them apart, since lightness is what
// all of them keep.
#pragma once

#include "CVector4.h"

enum class EBoardColours {
    kStandard,
    kColourBlind,
};

struct CGmBlockColours {
    CVector4<float> colour1;
    CVector4<float> colour2;
};

CGmBlockColours BlockColours(EBoardColours look);
