// What the preview area shows, without widgets: the lines of the last conversion paired with
// the original's, each drawn only when it is asked for (the lines on screen), and the drawn
// ones kept up to a bound.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ConversionOptions.h"
#include "FontServices.h"
#include "TargetPreview.h"

namespace tazu {

class TargetPreviewModel {
  public:
    // The conversion just shown, and the font the target draws in; without a font nothing
    // can be drawn. The drawer, with the glyphs and words it has drawn, stays while the font
    // does.
    void SetConversion(std::u16string_view original, std::u16string_view converted,
                       const ConversionOptions& options, std::shared_ptr<const Font> font);
    void Clear();

    // How the target draws: the model the user chose, or unset for the one the options
    // write for. A change draws the lines again.
    void ChooseModel(std::optional<TargetModel> model);
    const std::optional<TargetModel>& ChosenModel() const { return m_chosenModel; }
    TargetModel Model() const { return m_chosenModel.value_or(TargetModelOf(m_options)); }

    std::size_t LineCount() const { return m_pairs.size(); }
    bool CanDraw() const { return m_drawer != nullptr; }
    const std::shared_ptr<const Font>& DrawingFont() const { return m_font; }

    // The height of one picture: the font's cell height; 0 without a font.
    int PictureHeight() const;

    // Where the letters of a line reach, above (negative) and below the baseline, in pixels
    // at the conversion's size: the ink of a sample line with a quarter of the em to spare on
    // each side, within the font's cell. Empty without a font.
    PixelBox LetterBand() const { return m_band; }

    // Line `index` drawn (coverage included); null when it cannot be drawn or is past the
    // end. Valid until the next call that draws or changes the conversion.
    const LinePreview* Line(std::size_t index);

    // How many lines are drawn and kept now.
    std::size_t DrawnCount() const { return m_drawn.size(); }

    static constexpr std::size_t kMaxDrawn = 64;

  private:
    std::vector<PreviewPair> m_pairs;
    ConversionOptions m_options;
    std::optional<TargetModel> m_chosenModel;
    std::shared_ptr<const Font> m_font;
    std::unique_ptr<LineDrawer> m_drawer;
    PixelBox m_band;
    std::unordered_map<std::size_t, LinePreview> m_drawn;
    std::deque<std::size_t> m_drawOrder;  // oldest first
};

}  // namespace tazu
