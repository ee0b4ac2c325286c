#include "MakeFont.h"

#include "CompanionFont.h"
#include "Converter.h"
#include "FontInstall.h"
#include "Utf8.h"

namespace tazu::cli {

namespace {

void PrintMessages(const Messages& messages, std::FILE* errors) {
    for (const Message& m : messages) {
        std::fprintf(errors, "tazu-convert: %s: %s\n",
                     m.kind == MessageKind::Error ? "error" : "warning",
                     Utf16ToUtf8(m.text).c_str());
    }
}

}  // namespace

int RunMakeFont(const ConverterOptions& options, FontServices& fonts, std::FILE* out,
                std::FILE* errors) {
    const std::u16string face = Utf8ToUtf16(options.makeFontFace);
    const CompanionFont font = MakeCompanionFont(fonts, face, Utf8ToUtf16(options.makeFontName));
    if (font.error != CompanionFontError::None) {
        PrintMessages(font.messages, errors);
        if (font.error != CompanionFontError::NotInstalled) {
            return kExitConversionError;
        }
        const std::vector<std::u16string> closest = ClosestFamilies(fonts, face, 3);
        if (!closest.empty()) {
            std::string line = "tazu-convert: the closest installed Arabic fonts:";
            for (std::size_t i = 0; i < closest.size(); ++i) {
                line += (i == 0 ? " \"" : ", \"") + Utf16ToUtf8(closest[i]) + "\"";
            }
            std::fprintf(errors, "%s\n", line.c_str());
        }
        return kExitUsage;
    }
    std::string path = options.makeFontOutput;
    if (options.installFont) {
        const InstalledFont installed = InstallFont(font);
        PrintMessages(installed.messages, errors);
        if (!installed.written) {
            return kExitUsage;
        }
        path = installed.path;
    } else {
        const Messages written = WriteFontFile(font.bytes, path);
        if (HasErrors(written)) {
            PrintMessages(written, errors);
            return kExitUsage;
        }
    }
    if (options.verbose) {
        std::fprintf(errors,
                     "tazu-convert: %s: %d joined forms under their presentation-form code "
                     "points, %d glyphs under Private Use code points\n",
                     path.c_str(), font.presentationForms, font.privateUseGlyphs);
    }
    std::fprintf(out, "%s\n", Utf16ToUtf8(font.family).c_str());
    return kExitDone;
}

}  // namespace tazu::cli
