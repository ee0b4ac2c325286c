/*
 * Runs FontFitnessCache against the system's real fonts and checks that a face is measured once,
 * on a thread other than the caller's. The cache gets two functions from the fixture: one makes a
 * CountingFonts, which counts faces in made, the other records reports in ready and readyCalls.
 * Both write under the fixture's mutex, so a test holds it to read those counts, and WaitFor
 * blocks on readyChanged until the faces it needs are in.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "FontFitnessCache.h"
#include "FontconfigFontServices.h"

namespace tazu {
namespace {

// The system's fonts, counting how often each face is made.
class CountingFonts : public FontServices {
  public:
    explicit CountingFonts(std::map<std::u16string, int>& made, std::mutex& mutex)
        : made_(made), mutex_(mutex) {}
    std::vector<FontFamily> ArabicFamilies() override { return fonts_->ArabicFamilies(); }
    FontResult MakeFont(std::u16string_view face, int cellHeight, FontQuality quality) override {
        {
            // The lock covers the count alone, so a slow MakeFont does not hold up the ready
            // callback or WaitFor, which use the same mutex.
            std::lock_guard<std::mutex> lock(mutex_);
            ++made_[std::u16string(face)];
        }
        return fonts_->MakeFont(face, cellHeight, quality);
    }
    std::optional<std::u16string> DefaultArabicFamily() override {
        return fonts_->DefaultArabicFamily();
    }

  private:
    std::unique_ptr<FontServices> fonts_ = MakeSystemFontServices();
    std::map<std::u16string, int>& made_;
    std::mutex& mutex_;
};

class FontFitnessCacheTest : public ::testing::Test {
  protected:
    // Waits until every face of `faces` was reported ready.
    bool WaitFor(const std::set<std::u16string>& faces) {
        std::unique_lock<std::mutex> lock(mutex);
        // std::includes needs sorted ranges, which both sets give. After 60 seconds wait_for
        // returns the condition's value, so a lost report fails the test instead of hanging it.
        return readyChanged.wait_for(lock, std::chrono::seconds(60), [&] {
            return std::includes(ready.begin(), ready.end(), faces.begin(), faces.end());
        });
    }

    std::mutex mutex;
    std::condition_variable readyChanged;
    // A multiset keeps repeats, so a face reported twice counts 2 here while ready still holds it
    // once.
    std::multiset<std::u16string> readyCalls;
    std::set<std::u16string> ready;
    std::map<std::u16string, int> made;
    std::thread::id testThread = std::this_thread::get_id();
    std::atomic<bool> readyOnTestThread{false};

    FontFitnessCache::FontServicesMaker maker = [this] {
        return std::make_unique<CountingFonts>(made, mutex);
    };
    FontFitnessCache::ReadyCallback onReady = [this](const std::u16string& face) {
        if (std::this_thread::get_id() == testThread) {
            readyOnTestThread = true;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            ready.insert(face);
            readyCalls.insert(face);
        }
        readyChanged.notify_all();
    };
};

TEST_F(FontFitnessCacheTest, EachFaceIsMeasuredOnceOffTheCallersThread) {
    FontFitnessCache cache(maker, onReady);
    const std::u16string faces[] = {u"DejaVu Sans", u"Noto Kufi Arabic", u"No Such Font 123"};
    for (int round = 0; round < 3; ++round) {
        for (const std::u16string& face : faces) {
            cache.Request(face);
        }
    }
    ASSERT_TRUE(WaitFor({faces[0], faces[1], faces[2]}));
    for (const std::u16string& face : faces) {
        cache.Request(face);  // known: nothing more happens
    }

    // Made directly and not through maker, so these fonts do not add to made.
    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    for (const std::u16string& face : {faces[0], faces[1]}) {
        const std::optional<FormCoverage> cached = cache.Find(face);
        ASSERT_TRUE(cached);
        const FontResult font = fonts->MakeFont(face, kFitnessCellHeight, FontQuality::Antialiased);
        ASSERT_TRUE(font.font);
        const FormCoverage direct = ArabicFormCoverage(*font.font);
        EXPECT_EQ(cached->reachable, direct.reachable);
        EXPECT_EQ(cached->total, direct.total);
    }
    EXPECT_EQ(cache.Find(u"DejaVu Sans")->Share(), 1.0);
    EXPECT_LT(cache.Find(u"Noto Kufi Arabic")->Share(), kFitFontShare);
    // A face that cannot be made is still remembered, with a total of 0, unlike one never
    // requested, for which Find gives nothing.
    ASSERT_TRUE(cache.Find(faces[2]));
    EXPECT_EQ(cache.Find(faces[2])->total, 0);
    EXPECT_FALSE(cache.Find(u"Amiri"));  // never asked for

    std::lock_guard<std::mutex> lock(mutex);
    for (const std::u16string& face : faces) {
        // operator[] gives 0 for a face never made, so that fails here too.
        EXPECT_EQ(made[face], 1) << "made again";
        EXPECT_EQ(readyCalls.count(face), 1u);
    }
    EXPECT_FALSE(readyOnTestThread);
}

TEST_F(FontFitnessCacheTest, StopsWithFacesStillWaiting) {
    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    const std::vector<FontFamily> families = fonts->ArabicFamilies();
    {
        // The scope ends the cache before the mutex is taken below, so a callback still running
        // can get the mutex and finish.
        FontFitnessCache cache(maker, onReady);
        for (const FontFamily& family : families) {
            cache.Request(family.face);
        }
    }
    // Whatever was measured before the end was reported once; nothing comes after it.
    std::lock_guard<std::mutex> lock(mutex);
    const std::size_t reported = readyCalls.size();
    EXPECT_LE(reported, families.size());
    for (const std::u16string& face : ready) {
        EXPECT_EQ(readyCalls.count(face), 1u);
    }
}

}  // namespace
}  // namespace tazu
