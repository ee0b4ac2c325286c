#include "TargetPreviewModel.h"

namespace tazu {

void TargetPreviewModel::SetConversion(std::u16string_view original, std::u16string_view converted,
                                       const ConversionOptions& options,
                                       std::shared_ptr<const Font> font) {
    drawn_.clear();
    drawOrder_.clear();
    options_ = options;
    if (font != font_) {
        font_ = std::move(font);
        drawer_ = font_ ? LineDrawer::Make(font_) : nullptr;
        band_ = {};
        if (drawer_) {
            const PixelBox ink = drawer_
                                     ->DrawLaidOut(
                                         u"\u0628\u0650\u0633\u0652\u0645\u0650 "
                                         u"\u0627\u0644\u0644\u0651\u064E\u0647\u0650 "
                                         u"\u0643\u0644\u0645\u0629 \u0637\u064A\u0628\u0629 Tazu",
                                         ProperLayout{}, false)
                                     .ink;
            const int spare = static_cast<int>(font_->PixelsPerEm() / 4);
            band_ = {0, std::max(ink.top - spare, -font_->Ascent()), 1,
                     std::min(ink.bottom + spare, font_->Descent())};
        }
    }
    pairs_ = PairPreviewLines(original, converted, options_);
}

void TargetPreviewModel::ChooseModel(std::optional<TargetModel> model) {
    if (model != chosenModel_) {
        chosenModel_ = model;
        drawn_.clear();
        drawOrder_.clear();
    }
}

void TargetPreviewModel::Clear() {
    pairs_.clear();
    drawn_.clear();
    drawOrder_.clear();
}

int TargetPreviewModel::PictureHeight() const {
    return font_ ? font_->Ascent() + font_->Descent() : 0;
}

const LinePreview* TargetPreviewModel::Line(std::size_t index) {
    if (!drawer_ || index >= pairs_.size()) {
        return nullptr;
    }
    if (const auto it = drawn_.find(index); it != drawn_.end()) {
        return &it->second;
    }
    if (drawn_.size() >= kMaxDrawn) {
        drawn_.erase(drawOrder_.front());
        drawOrder_.pop_front();
    }
    drawOrder_.push_back(index);
    return &drawn_.emplace(index, PreviewLine(*drawer_, pairs_[index], options_, Model(), true))
                .first->second;
}

}  // namespace tazu
