// The tips of the status bar, shown one after the other and then again from the first.
#pragma once

#include <cstddef>
#include <string_view>

namespace tazu {

class TipCycle {
  public:
    // The tip to show now; the next call gives the one after it.
    std::u16string_view Next();
    std::size_t index() const { return m_tipIndex; }

    // The one cycle of the program: it is never reset, so a second main window would
    // continue where the first stopped.
    static TipCycle& Process();

  private:
    std::size_t m_tipIndex = 0;
};

}  // namespace tazu
