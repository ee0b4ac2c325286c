#include "JoinedForms.h"

#include "Convert.h"

namespace tazu {

namespace {

bool IsAlefAfterLam(char16_t c) {
    return c == u'\u0622' || c == u'\u0623' || c == u'\u0625' || c == u'\u0627';
}

bool IsLamAlef(char16_t c) {
    return c >= u'\uFEF5' && c <= u'\uFEFC';
}

bool IsTashkeel(char16_t c) {
    return (c >= u'\u064B' && c <= u'\u0652') || c == u'\u0670';
}

}  // namespace

std::vector<std::u16string> JoinedForms(std::u16string_view line) {
    std::vector<std::u16string> forms(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        forms[i] = std::u16string(1, line[i]);
    }
    const std::u16string shaped = TableConversion(line);
    // The shaped text is the line with each lam-alef pair made one code unit; anything
    // else that does not line up leaves the line's own characters.
    std::vector<std::u16string> aligned(line.size());
    std::size_t j = 0;
    for (std::size_t i = 0; i < line.size(); ++i, ++j) {
        if (j >= shaped.size()) {
            return forms;
        }
        if (line[i] == u'\u0644' && i + 1 < line.size() && IsAlefAfterLam(line[i + 1]) &&
            IsLamAlef(shaped[j])) {
            aligned[i] = std::u16string(1, shaped[j]);
            ++i;  // the alef has no form of its own
            continue;
        }
        aligned[i] =
            IsTashkeel(line[i]) ? std::u16string(1, line[i]) : std::u16string(1, shaped[j]);
    }
    return j == shaped.size() ? aligned : forms;
}

}  // namespace tazu
