#include "PngFile.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace tazu::cli {

namespace {

struct Sink {
    ListFileOutput* output;
    bool failed;
};

void WriteBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    if (!sink->failed &&
        !sink->output->Write({reinterpret_cast<const char*>(data), std::size_t(length)})) {
        sink->failed = true;
    }
}

void FlushNothing(png_structp) {}

// libpng returns here by longjmp on an error: nothing in this function may need a destructor
// between setjmp and the end. `row` holds one enlarged row.
bool Encode(const PaletteImage& image, int scale, Sink& sink, png_bytep row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, WriteBytes, FlushNothing);
    const auto width = static_cast<png_uint_32>(image.width * scale);
    png_set_IHDR(png, info, width, static_cast<png_uint_32>(image.height * scale), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    const int colours = static_cast<int>(image.palette.size());
    for (int i = 0; i < colours; ++i) {
        palette[i] = {image.palette[std::size_t(i)].red, image.palette[std::size_t(i)].green,
                      image.palette[std::size_t(i)].blue};
    }
    png_set_PLTE(png, info, palette, colours);
    // A picture of few colours over much white: the fastest compression and no filter
    // make it small and quick.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        png_const_bytep in = image.pixels.data() + std::size_t(y) * image.width;
        png_const_bytep out = in;
        if (scale > 1) {
            for (int x = 0; x < image.width; ++x) {
                std::memset(row + std::size_t(x) * scale, in[x], std::size_t(scale));
            }
            out = row;
        }
        for (int copy = 0; copy < scale; ++copy) {
            png_write_row(png, out);
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePng(const std::string& path, const PaletteImage& image, int scale, ListFileOutput& output,
              std::string& error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != std::size_t(image.width) * image.height || image.palette.empty() ||
        image.palette.size() > 256 || scale < 1) {
        error = "the picture is empty";
        return false;
    }
    switch (output.Open(path)) {
        case ListFileOutput::Opened::Yes:
            break;
        case ListFileOutput::Opened::CannotReplace:
            error = "cannot replace the file there";
            return false;
        case ListFileOutput::Opened::NoFolder:
            error = "the folder does not exist";
            return false;
        case ListFileOutput::Opened::NotAFile:
            error = "what is there is not a regular file";
            return false;
        case ListFileOutput::Opened::CannotCreate:
            error = "cannot create the file there";
            return false;
    }
    std::vector<png_byte> row(std::size_t(image.width) * scale);
    Sink sink{&output, false};
    if (!Encode(image, scale, sink, row.data()) || sink.failed) {
        output.Discard();
        error = "cannot write the file (is the disk full?)";
        return false;
    }
    switch (output.Commit()) {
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

bool WritePng(const std::string& path, const PaletteImage& image, int scale, std::string& error) {
    const std::unique_ptr<ListFileOutput> output = MakeReplacingFileOutput();
    return WritePng(path, image, scale, *output, error);
}

}  // namespace tazu::cli
