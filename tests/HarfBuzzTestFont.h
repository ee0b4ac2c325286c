// A HarfBuzz font made straight from an installed font file, sized as the font services
// size theirs (64 units per pixel, the cell height spread over the OS/2 win ascent and
// descent), for the engine's own tests and benchmarks.
#pragma once

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>

#include <memory>
#include <string>

#include "Handles.h"

namespace tazu::test {

using HarfBuzzFontPtr = Owned<hb_font_t>;

// The file of the installed family, or "" when fontconfig would substitute another.
inline std::string FontFile(const std::string& family) {
    std::string file;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* found = nullptr;
    FcChar8* path = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch &&
        family == reinterpret_cast<const char*>(found) &&
        FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
        file = reinterpret_cast<const char*>(path);
    }
    if (match != nullptr) {
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

// Null when the family is not installed.
inline HarfBuzzFontPtr MakeHarfBuzzFont(const std::string& family, int cellHeight) {
    const std::string file = FontFile(family);
    if (file.empty()) {
        return nullptr;
    }
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.c_str());
    if (blob == nullptr) {
        return nullptr;
    }
    hb_face_t* face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    hb_font_t* font = hb_font_create(face);
    const unsigned upem = hb_face_get_upem(face);
    hb_face_destroy(face);
    hb_position_t ascent = 0;
    hb_position_t descent = 0;
    hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_HORIZONTAL_CLIPPING_ASCENT, &ascent);
    hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_HORIZONTAL_CLIPPING_DESCENT, &descent);
    const double cell = double(ascent) + double(descent);
    const double ppem = cell > 0 ? cellHeight * double(upem) / cell : cellHeight;
    const int scale = int(ppem * 64 + 0.5);
    hb_font_set_scale(font, scale, scale);
    return HarfBuzzFontPtr(font);
}

}  // namespace tazu::test
