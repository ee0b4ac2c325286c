/*
 * Pairs the lines of a conversion and draws a pair when it is first asked for, keeping a limited
 * number of drawings. They depend on the conversion and the chosen model, so a change of either
 * discards them. The map and the order queue hold the same indexes and have to be changed
 * together.
 */
#include "TargetPreviewModel.h"

namespace tazu {

void TargetPreviewModel::SetConversion(std::u16string_view original, std::u16string_view converted,
                                       const ConversionOptions& options,
                                       std::shared_ptr<const Font> font) {
    m_drawn.clear();
    m_drawOrder.clear();
    m_options = options;
    // Fonts are compared by pointer; the same one keeps its drawer and band.
    if (font != m_font) {
        m_font = std::move(font);
        m_drawer = m_font ? LineDrawer::Make(m_font) : nullptr;
        m_band = {};
        if (m_drawer) {
            const PixelBox ink = m_drawer
                                     ->DrawLaidOut(
                                         u"\u0628\u0650\u0633\u0652\u0645\u0650 "
                                         u"\u0627\u0644\u0644\u0651\u064E\u0647\u0650 "
                                         u"\u0643\u0644\u0645\u0629 \u0637\u064A\u0628\u0629 Tazu",
                                         ProperLayout{}, false)
                                     .ink;
            const int spare = static_cast<int>(m_font->PixelsPerEm() / 4);
            // The sample's ink widened by a quarter em, but kept within the font's cell: with 16
            // pixels to the em, ink from -10 and an ascent of 13, the top is -13, not -14.
            m_band = {0, std::max(ink.top - spare, -m_font->Ascent()), 1,
                      std::min(ink.bottom + spare, m_font->Descent())};
        }
    }
    m_pairs = PairPreviewLines(original, converted, m_options);
}

void TargetPreviewModel::ChooseModel(std::optional<TargetModel> model) {
    if (model != m_chosenModel) {
        m_chosenModel = model;
        m_drawn.clear();
        m_drawOrder.clear();
    }
}

void TargetPreviewModel::Clear() {
    m_pairs.clear();
    m_drawn.clear();
    m_drawOrder.clear();
}

int TargetPreviewModel::PictureHeight() const {
    return m_font ? m_font->Ascent() + m_font->Descent() : 0;
}

const LinePreview* TargetPreviewModel::Line(std::size_t index) {
    if (!m_drawer || index >= m_pairs.size()) {
        return nullptr;
    }
    if (const auto it = m_drawn.find(index); it != m_drawn.end()) {
        return &it->second;
    }
    // The line drawn longest ago goes first, even if it was asked for since, and pointers to it
    // become invalid.
    if (m_drawn.size() >= kMaxDrawn) {
        m_drawn.erase(m_drawOrder.front());
        m_drawOrder.pop_front();
    }
    m_drawOrder.push_back(index);
    return &m_drawn.emplace(index, PreviewLine(*m_drawer, m_pairs[index], m_options, Model(), true))
                .first->second;
}

}  // namespace tazu
