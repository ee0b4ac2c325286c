/*
 * Steps an index through the tip table and wraps to the first entry after the last.
 */
#include "TipCycle.h"

#include "ShellStrings.h"

namespace tazu {

std::u16string_view TipCycle::Next() {
    const std::u16string_view tip = kTips[m_tipIndex];
    m_tipIndex = (m_tipIndex + 1) % std::size(kTips);
    return tip;
}

TipCycle& TipCycle::Process() {
    static TipCycle cycle;
    return cycle;
}

}  // namespace tazu
