/*
 * Builds a companion font of an installed face and either writes it to the given path or installs
 * it for the user. A step that fails puts its messages in the run's error text, sets an exit code
 * and ends the run at once. The new family's name goes to the output only after the font is in
 * place, so a run with output is one that succeeded.
 */
#include "MakeFont.h"

#include <cstdio>

#include "CompanionFont.h"
#include "Converter.h"
#include "FontInstall.h"
#include "MessageTexts.h"
#include "Utf8.h"

namespace tazu::cli {

namespace {

void AppendMessages(const Messages& messages, std::string& error) {
    for (const Message& m : messages) {
        error += std::string("tazu-convert: ") +
                 (m.kind == MessageKind::Error ? "error: " : "warning: ") +
                 Utf16ToUtf8(MessageText(m)) + "\n";
    }
}

}  // namespace

MakeFontRun RunMakeFont(const ConverterOptions& options, FontServices& fonts) {
    MakeFontRun run;
    const std::u16string face = Utf8ToUtf16(options.makeFontFace);
    const CompanionFont font = MakeCompanionFont(fonts, face, Utf8ToUtf16(options.makeFontName));
    if (font.error != CompanionFontError::None) {
        AppendMessages(font.messages, run.error);
        // A face that is not installed counts as a wrong argument, with the usage exit code and
        // the closest names, if there are some; the other failures end as conversion errors.
        if (font.error != CompanionFontError::NotInstalled) {
            run.exitCode = kExitConversionError;
            return run;
        }
        const std::vector<std::u16string> closest = ClosestFamilies(fonts, face, 3);
        if (!closest.empty()) {
            run.error += "tazu-convert: the closest installed Arabic fonts:";
            for (std::size_t i = 0; i < closest.size(); ++i) {
                run.error += (i == 0 ? " \"" : ", \"") + Utf16ToUtf8(closest[i]) + "\"";
            }
            run.error += "\n";
        }
        run.exitCode = kExitUsage;
        return run;
    }
    std::string path = options.makeFontOutput;
    if (options.installFont) {
        const InstalledFont installed = InstallFont(font);
        // Appended before the check, so that messages of an installation that succeeded are shown
        // too.
        AppendMessages(installed.messages, run.error);
        if (!installed.written) {
            run.exitCode = kExitUsage;
            return run;
        }
        path = installed.path;
    } else {
        const Messages written = WriteFontFile(font.bytes, path);
        if (HasErrors(written)) {
            AppendMessages(written, run.error);
            run.exitCode = kExitUsage;
            return run;
        }
    }
    if (options.verbose) {
        char counts[160];
        std::snprintf(counts, sizeof counts,
                      ": %d joined forms under their presentation-form code points, %d glyphs "
                      "under Private Use code points\n",
                      font.presentationForms, font.privateUseGlyphs);
        // The path is added outside the fixed buffer, so a long one is not cut. The line goes to
        // the error text to keep the output to the family's name.
        run.error += "tazu-convert: " + path + counts;
    }
    run.output = Utf16ToUtf8(font.family) + "\n";
    return run;
}

}  // namespace tazu::cli
