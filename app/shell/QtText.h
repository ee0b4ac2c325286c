// The pure code's UTF-16 texts as QString.
#pragma once

#include <QString>
#include <string_view>

namespace tazu {

inline QString Q(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace tazu
