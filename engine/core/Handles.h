// Owners for the C handles of the libraries the engine stands on: Owned<T> releases a
// HarfBuzz, FreeType, fontconfig or ICU handle once, the way its library says. Each part is
// there when its library's headers are (the browser edition has no fontconfig).
//
//   Owned<hb_buffer_t> buffer{hb_buffer_create()};
#pragma once

#include <memory>

#if __has_include(<hb.h>)
#include <hb.h>
#define TAZU_HANDLES_HARFBUZZ 1
#endif
#if __has_include(<ft2build.h>)
#include <ft2build.h>
#include FT_FREETYPE_H
#define TAZU_HANDLES_FREETYPE 1
#endif
#if __has_include(<fontconfig/fontconfig.h>)
#include <fontconfig/fontconfig.h>
#define TAZU_HANDLES_FONTCONFIG 1
#endif
#if __has_include(<unicode/ubidi.h>)
#include <unicode/ubidi.h>
#define TAZU_HANDLES_ICU 1
#endif

namespace tazu {

// How a handle of type T is released: one specialisation per type below.
template <typename T>
struct Release;

template <typename T>
using Owned = std::unique_ptr<T, Release<T>>;

template <auto function>
struct ReleaseWith {
    template <typename T>
    void operator()(T* handle) const {
        function(handle);
    }
};

#ifdef TAZU_HANDLES_HARFBUZZ
template <>
struct Release<hb_blob_t> : ReleaseWith<hb_blob_destroy> {};
template <>
struct Release<hb_face_t> : ReleaseWith<hb_face_destroy> {};
template <>
struct Release<hb_font_t> : ReleaseWith<hb_font_destroy> {};
template <>
struct Release<hb_buffer_t> : ReleaseWith<hb_buffer_destroy> {};
template <>
struct Release<hb_set_t> : ReleaseWith<hb_set_destroy> {};
template <>
struct Release<hb_unicode_funcs_t> : ReleaseWith<hb_unicode_funcs_destroy> {};
template <>
struct Release<hb_shape_plan_t> : ReleaseWith<hb_shape_plan_destroy> {};
#endif

#ifdef TAZU_HANDLES_FREETYPE
template <>
struct Release<FT_LibraryRec_> : ReleaseWith<FT_Done_FreeType> {};
template <>
struct Release<FT_FaceRec_> : ReleaseWith<FT_Done_Face> {};
using FreeTypeLibrary = Owned<FT_LibraryRec_>;
using FreeTypeFace = Owned<FT_FaceRec_>;
#endif

#ifdef TAZU_HANDLES_FONTCONFIG
template <>
struct Release<FcPattern> : ReleaseWith<FcPatternDestroy> {};
template <>
struct Release<FcFontSet> : ReleaseWith<FcFontSetDestroy> {};
template <>
struct Release<FcObjectSet> : ReleaseWith<FcObjectSetDestroy> {};
template <>
struct Release<FcConfig> : ReleaseWith<FcConfigDestroy> {};
template <>
struct Release<FcCharSet> : ReleaseWith<FcCharSetDestroy> {};
template <>
struct Release<FcLangSet> : ReleaseWith<FcLangSetDestroy> {};
#endif

#ifdef TAZU_HANDLES_ICU
template <>
struct Release<UBiDi> : ReleaseWith<ubidi_close> {};
#endif

}  // namespace tazu
