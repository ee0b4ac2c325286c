/*
 * Writes a palette picture as an 8-bit PNG through libpng, each pixel repeated to a square, and
 * hands the bytes to a ListFileOutput that puts the file in its place at the end. The calls have a
 * fixed order: Begin opens the output and writes the header, Add takes some rows at a time, and
 * Finish ends the PNG and commits or discards the file. Failures are remembered on the way, so a
 * caller may ignore what Begin and Add return and ask only Finish. A whole image and a preview
 * drawn in bands take the same path.
 */
#include "PngFile.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace tazu::cli {

namespace {

// What the write callback gets from libpng as its io pointer.
struct Sink {
    ListFileOutput* output;
    bool failed;
};

// A failed write is only noted here and raises no libpng error; the bytes after it are dropped,
// and Add and Finish look at the flag.
void WriteBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    if (!sink->failed &&
        !sink->output->Write({reinterpret_cast<const char*>(data), std::size_t(length)})) {
        sink->failed = true;
    }
}

// Given no flush function, libpng would use its own, which takes the io pointer for a FILE, and a
// Sink is not one.
void FlushNothing(png_structp) {}

// A PNG of a palette picture, its rows written as they come, each enlarged `scale` times,
// and put at `path` once the last one is written. libpng returns from an error by longjmp
// to the setjmp of the function that called it: nothing in those functions may need a
// destructor between setjmp and their end.
class PngRows final : public PictureRows {
  public:
    // Keeps references to path and output, so both must outlive the object.
    PngRows(const std::string& path, int scale, ListFileOutput& output)
        : path_(path), scale_(scale), output_(output), sink_{&output, false} {}
    // Frees libpng's structures also after an error jump, which by itself releases nothing. info_
    // is still null when its creation failed.
    ~PngRows() override {
        if (png_ != nullptr) {
            png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr);
        }
    }
    // libpng holds the address of sink_, and two copies would both free png_.
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;

    bool Begin(int width, int height, const std::vector<Rgb>& palette) override {
        // An 8-bit palette index can address 256 colours at most.
        if (width <= 0 || height <= 0 || palette.empty() || palette.size() > 256 || scale_ < 1) {
            error_ = "the picture is empty";
            return false;
        }
        switch (output_.Open(path_)) {
            case ListFileOutput::Opened::Yes:
                break;
            case ListFileOutput::Opened::CannotReplace:
                error_ = "cannot replace the file there";
                return false;
            case ListFileOutput::Opened::NoFolder:
                error_ = "the folder does not exist";
                return false;
            case ListFileOutput::Opened::NotAFile:
                error_ = "what is there is not a regular file";
                return false;
            case ListFileOutput::Opened::CannotCreate:
                error_ = "cannot create the file there";
                return false;
        }
        // Set before the steps that can still fail, so that Finish knows there is an open output
        // to discard.
        opened_ = true;
        width_ = width;
        // Sized here so that WriteRows need not allocate after its setjmp. A width of 5 at scale 3
        // takes 15 bytes.
        row_.resize(std::size_t(width) * std::size_t(scale_));
        png_color colours[256];
        for (std::size_t i = 0; i < palette.size(); ++i) {
            colours[i] = {palette[i].red, palette[i].green, palette[i].blue};
        }
        failed_ = !Start(width, height, colours, static_cast<int>(palette.size()));
        return !failed_;
    }

    bool Add(const std::uint8_t* rows, int count) override {
        // The order matters: once failed_ is set, the short circuit keeps WriteRows from using the
        // write structure again after a libpng error.
        failed_ = failed_ || !WriteRows(rows, count) || sink_.failed;
        return !failed_;
    }

    // After the last row: the file in its place. False with the reason in `error`.
    bool Finish(std::string& error) {
        // Not opened means that Begin refused and left its reason in error_, or that Begin was not
        // called, which counts as an empty picture.
        if (!opened_) {
            error = error_.empty() ? "the picture is empty" : error_;
            return false;
        }
        // End is skipped after a failure. It can itself push out the last bytes, so the sink is
        // looked at once more after it.
        if (failed_ || !End() || sink_.failed) {
            output_.Discard();
            error = "cannot write the file (is the disk full?)";
            return false;
        }
        switch (output_.Commit()) {
            case ListFileOutput::Committed::Yes:
                return true;
            case ListFileOutput::Committed::WriteFailed:
                error = "cannot write the file (is the disk full?)";
                break;
            case ListFileOutput::Committed::CannotReplace:
                error = "cannot put the new file in the old one's place";
                break;
        }
        return false;
    }

  private:
    bool Start(int width, int height, png_color* colours, int count) {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (png_ == nullptr) {
            return false;
        }
        info_ = png_create_info_struct(png_);
        if (info_ == nullptr) {
            return false;
        }
        // Each function that calls libpng sets its own return point, since a jump into a function
        // that has already returned is undefined.
        if (setjmp(png_jmpbuf(png_)) != 0) {
            return false;
        }
        png_set_write_fn(png_, &sink_, WriteBytes, FlushNothing);
        png_set_IHDR(png_, info_, static_cast<png_uint_32>(width * scale_),
                     static_cast<png_uint_32>(height * scale_), 8, PNG_COLOR_TYPE_PALETTE,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(png_, info_, colours, count);
        // A picture of few colours over much white: the fastest compression and no filter
        // make it small and quick.
        png_set_compression_level(png_, 1);
        png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_write_info(png_, info_);
        return true;
    }

    bool WriteRows(const std::uint8_t* rows, int count) {
        png_bytep row = row_.data();
        if (setjmp(png_jmpbuf(png_)) != 0) {
            return false;
        }
        for (int y = 0; y < count; ++y) {
            png_const_bytep in = rows + std::size_t(y) * width_;
            png_const_bytep out = in;
            if (scale_ > 1) {
                for (int x = 0; x < width_; ++x) {
                    // At scale 3 the indexes 4 7 become 4 4 4 7 7 7, and the loop below writes
                    // that row three times. At scale 1 the caller's row is written as it stands,
                    // without a copy.
                    std::memset(row + std::size_t(x) * scale_, in[x], std::size_t(scale_));
                }
                out = row;
            }
            for (int copy = 0; copy < scale_; ++copy) {
                png_write_row(png_, out);
            }
        }
        return true;
    }

    bool End() {
        if (setjmp(png_jmpbuf(png_)) != 0) {
            return false;
        }
        png_write_end(png_, info_);
        return true;
    }

    const std::string& path_;
    int scale_;
    ListFileOutput& output_;
    Sink sink_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    bool opened_ = false;
    bool failed_ = false;
    int width_ = 0;
    std::vector<png_byte> row_;  // one enlarged row
    std::string error_;
};

}  // namespace

bool WritePng(const std::string& path, const PaletteImage& image, int scale, ListFileOutput& output,
              std::string& error) {
    // WriteRows reads width times height bytes, so pixels of another count are refused before it
    // runs. Negative sizes count as 0 here; a picture of 0 by 0 without pixels passes and is
    // refused by Begin.
    if (image.pixels.size() != std::size_t(std::max(image.width, 0)) * std::max(image.height, 0)) {
        error = "the picture is empty";
        return false;
    }
    PngRows rows(path, scale, output);
    if (rows.Begin(image.width, image.height, image.palette)) {
        rows.Add(image.pixels.data(), image.height);
    }
    return rows.Finish(error);
}

bool WritePng(const std::string& path, const PaletteImage& image, int scale, std::string& error) {
    const std::unique_ptr<ListFileOutput> output = MakeReplacingFileOutput();
    return WritePng(path, image, scale, *output, error);
}

bool WritePreviewPng(const std::string& path, LineDrawer& drawer,
                     const std::vector<PreviewPair>& pairs, const ConversionOptions& options,
                     TargetModel model, LineDrawer* labelDrawer, int scale, ListFileOutput& output,
                     std::size_t& linesShown, std::string& error) {
    PngRows rows(path, scale, output);
    linesShown = DrawPreviewPicture(drawer, pairs, options, model, labelDrawer, rows);
    return rows.Finish(error);
}

bool WritePreviewPng(const std::string& path, LineDrawer& drawer,
                     const std::vector<PreviewPair>& pairs, const ConversionOptions& options,
                     TargetModel model, LineDrawer* labelDrawer, int scale, std::size_t& linesShown,
                     std::string& error) {
    const std::unique_ptr<ListFileOutput> output = MakeReplacingFileOutput();
    return WritePreviewPng(path, drawer, pairs, options, model, labelDrawer, scale, *output,
                           linesShown, error);
}

}  // namespace tazu::cli
