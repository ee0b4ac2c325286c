// The fitness figure of each font family (FontFitness.h), worked out once per face on a
// thread of its own and kept, so that a font list can show it without waiting.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "FontFitness.h"
#include "FontServices.h"

namespace tazu {

// The cell height the figures are measured at, as --list-fonts measures them.
inline constexpr int kFitnessCellHeight = 30;

// Families below this share of reachable forms are marked in the font list.
inline constexpr double kFitFontShare = 0.90;

class FontFitnessCache {
  public:
    // `makeFonts` runs on the worker thread and gives the font services it measures with,
    // apart from those of the caller's thread. `ready` is called on the worker thread after
    // a face's figure is known.
    using FontServicesMaker = std::function<std::unique_ptr<FontServices>()>;
    using ReadyCallback = std::function<void(const std::u16string& face)>;

    FontFitnessCache(FontServicesMaker makeFonts, ReadyCallback ready);
    ~FontFitnessCache();  // waits for the face being measured, drops the others

    FontFitnessCache(const FontFitnessCache&) = delete;
    FontFitnessCache& operator=(const FontFitnessCache&) = delete;

    // The figure of `face`; none until it is known. A font that cannot be read is known,
    // with a total of 0.
    std::optional<FormCoverage> Find(std::u16string_view face) const;

    // Asks for the figure of `face` unless it is known or asked for. The faces asked for
    // last are measured first: they are the ones on screen.
    void Request(std::u16string_view face);

  private:
    void Work();

    FontServicesMaker makeFonts_;
    ReadyCallback ready_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::u16string, FormCoverage, std::less<>> known_;
    std::vector<std::u16string> waiting_;  // the last one first
    std::u16string measuring_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace tazu
