// Fonts made from a font file's bytes held in memory. A font keeps its bytes for as long as
// it lives, so a file changed or truncated on disk afterwards cannot change or break it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FontServices.h"

namespace tazu {

// The bytes of one font file, shared by every font made from them.
using FontData = std::shared_ptr<const std::string>;

struct FontDataResult {
    FontData data;      // null when the file could not be read
    Messages messages;  // why not, as an error
};

// The whole of the font file at `path`, read once. A file read before whose size and
// modification time are unchanged gives the bytes read then, while a font still holds them.
FontDataResult ReadFontFile(const std::string& path);

// Face `index` of the font file in `data` at `cellHeight` pixels, named `face`. `path` is
// where the bytes came from (empty when they came from no file); messages name it.
FontResult MakeFontFromData(FontData data, unsigned index, std::u16string face, int cellHeight,
                            std::string path = {});

// The number of faces in the font file (1 for a plain font, more for a collection); 0 when
// the bytes are not a font HarfBuzz can read.
unsigned FontDataFaceCount(const FontData& data);

// Face names compared the way fonts are looked up: ASCII letters in either case.
bool SameFaceName(std::u16string_view a, std::u16string_view b);

// The order of a font list: by name as a reader sorts it, case apart, then by case.
bool FaceNameLess(const std::u16string& a, const std::u16string& b);

}  // namespace tazu
