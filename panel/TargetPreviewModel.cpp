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
