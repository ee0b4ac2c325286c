/*
 * Measures fonts on one worker thread and keeps the figures for lookup from other threads. A
 * requested face moves from `waiting_` to `measuring_` to `known_`, with each move made under the
 * mutex, while the slow font work and the callback run outside it.
 */
#include "FontFitnessCache.h"

#include <algorithm>

namespace tazu {

FontFitnessCache::FontFitnessCache(FontServicesMaker makeFonts, ReadyCallback ready)
    : makeFonts_(std::move(makeFonts)), ready_(std::move(ready)), worker_([this] { Work(); }) {}

FontFitnessCache::~FontFitnessCache() {
    {
        // The flag is set under the mutex so that the worker cannot miss the wake-up between
        // testing its condition and going to sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    wake_.notify_all();
    worker_.join();
}

std::optional<FormCoverage> FontFitnessCache::Find(std::u16string_view face) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = known_.find(face);
    if (it == known_.end()) {
        return std::nullopt;
    }
    return it->second;
}

void FontFitnessCache::Request(std::u16string_view face) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (known_.find(face) != known_.end() || face == measuring_) {
            return;
        }
        const auto it = std::find(waiting_.begin(), waiting_.end(), face);
        if (it != waiting_.end()) {
            // Asking again moves a waiting face to the end, where the worker takes from: with A,
            // B, C waiting, a request for A gives B, C, A.
            if (it + 1 == waiting_.end()) {
                return;
            }
            waiting_.erase(it);
        }
        waiting_.emplace_back(face);
    }
    wake_.notify_one();
}

void FontFitnessCache::Work() {
    std::unique_ptr<FontServices> fonts;
    for (;;) {
        std::u16string face;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (stopping_) {
                return;
            }
            face = std::move(waiting_.back());
            waiting_.pop_back();
            measuring_ = face;
        }
        if (!fonts) {
            fonts = makeFonts_();
        }
        FormCoverage coverage;
        if (fonts) {
            const FontResult made =
                fonts->MakeFont(face, kFitnessCellHeight, FontQuality::Antialiased);
            if (made.font) {
                coverage = ArabicFormCoverage(*made.font);
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A face that could not be made is stored too, with zero coverage, so it is not
            // measured again.
            known_.emplace(face, coverage);
            measuring_.clear();
        }
        // Called with the mutex released, so the callback may itself call Find or Request.
        if (ready_) {
            ready_(face);
        }
    }
}

}  // namespace tazu
