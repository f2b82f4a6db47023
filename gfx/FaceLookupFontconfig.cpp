// The font file behind a face name, as fontconfig matches it.
#include <fontconfig/fontconfig.h>

#include "CGLTxtFontSDL.h"

bool CGLTxtFontSDL::ResolveFace(const char* faceName, Face& result)
{
    if (!FcInit())
        return false;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(faceName));
    if (!pattern)
        return false;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult res = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &res);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8* file = nullptr;
    FcChar8* format = nullptr;
    int index = 0;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    if (ok) {
        result.file = reinterpret_cast<const char*>(file);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch)
            result.index = index;
        if (FcPatternGetString(match, FC_FONTFORMAT, 0, &format) == FcResultMatch)
            result.format = reinterpret_cast<const char*>(format);
    }
    FcPatternDestroy(match);
    return ok;
}
