#include "BoardColours.h"

CGmBlockColours BlockColours(EBoardColours look)
{
    if (look == EBoardColours::kColourBlind)
        return {CVector4<float>(1.0f, 0.85f, 0.0f, 1.0f), CVector4<float>(0.2f, 0.5f, 0.1f, 1.0f)};
    return {CVector4<float>(1.0f, 0.7f, 0.0f, 1.0f), CVector4<float>(0.5f, 1.0f, 0.0f, 1.0f)};
}
