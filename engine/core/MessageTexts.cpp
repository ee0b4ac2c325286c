/*
 * Turns a message's id and arguments into the sentence the user reads, and a list of messages into
 * one text of its warnings. MessageText picks the sentence by id and sets the arguments in by
 * position, so whoever reports a message must fill them in the order used here. Some ids give the
 * shared Arabic constants of the header, the others English text built in place. WarningLine goes
 * through the list in order and leaves errors out.
 */
#include "MessageTexts.h"

namespace tazu {

namespace {

// Puts the quotes around even an empty argument, so a missing name shows as "" in the sentence.
std::u16string Quoted(const std::u16string& text) {
    return u"\"" + text + u"\"";
}

}  // namespace

std::u16string MessageText(const Message& message) {
    // An argument the message lacks reads as empty rather than past the end.
    auto arg = [&](std::size_t i) {
        return i < message.args.size() ? message.args[i] : std::u16string();
    };
    // There is no default label, so a compiler that checks switches over enums can point out an id
    // that has no text yet.
    switch (message.id) {
        case MessageId::NoFontFace:
            return u"No font face given";
        case MessageId::InvalidFontSize:
            return u"Invalid font size";
        case MessageId::FontNotInstalled:
            return u"The font " + Quoted(arg(0)) + u" is not installed";
        case MessageId::FontFileUnreadable:
            return u"The font file of " + Quoted(arg(0)) + u" cannot be read";
        case MessageId::FontFileUnreadableAt:
            return u"The font file of " + Quoted(arg(0)) + u" cannot be read: " + arg(1);
        case MessageId::FontDataUnreadable:
            return u"The font file cannot be read: " + arg(0) + u" (" + arg(1) + u")";

        case MessageId::NoFaceSelected:
            return kNoFaceMessage;
        case MessageId::FontNotPrepared:
            return u"The font cannot be prepared for the conversion";
        case MessageId::CharacterMapUnreadable:
            return u"Failed to read the character map of the font";
        case MessageId::LayoutFailed:
            return u"Failed to lay out a line of the text: not enough memory, or the script "
                   u"engine cannot shape it in this font";
        case MessageId::LayoutUnavailable:
            return u"The layout conversion is not available in this build.";
        case MessageId::MissingGlyphs:
            return kMissingGlyphsWarning;
        case MessageId::PresentationForms:
            return kPresentationFormsWarning;
        case MessageId::PlainLetters:
            return kPlainLettersWarning;

        case MessageId::EscapesLeft:
            return kEscapesLeftWarning;
        case MessageId::FormsAgainstOptions:
            return kFormsAgainstOptionsWarning;
        case MessageId::PrivateUseLeft:
            return kPrivateUseLeftWarning;
        case MessageId::NothingToRestore:
            return kNothingToRestoreWarning;

        case MessageId::ClipboardCannotOpen:
            return u"Cannot open the Clipboard";
        case MessageId::ClipboardCannotEmpty:
            return u"Cannot empty the Clipboard";
        case MessageId::ClipboardCannotSet:
            return u"Unable to set Clipboard data";

        case MessageId::NoFontToWrite:
            return u"There is no font to write";
        case MessageId::NotARegularFile:
            return Quoted(arg(0)) +
                   u" is not a regular file; only a regular file is replaced by a font";
        case MessageId::CannotWriteFontFile:
            return u"Cannot write the font file " + Quoted(arg(0));
        case MessageId::FontFolderUnknown:
            return u"The user's font folder is unknown: HOME is not set";
        case MessageId::CannotMakeFontFolder:
            return u"Cannot make the font folder " + Quoted(arg(0));
        case MessageId::FontNotListed:
            return u"The font was written to " + Quoted(arg(0)) +
                   u" but fontconfig does not list it; is that folder one of its font folders?";

        case MessageId::InvalidFontName:
            return u"The name " + Quoted(arg(0)) +
                   u" cannot be a font's name: use at most 63 characters and no control "
                   u"characters";
        case MessageId::NameOfTheOriginal:
            return u"The new font needs a name of its own, not " + Quoted(arg(0));
        case MessageId::BitmapOnly:
            return Quoted(arg(0)) +
                   u" has bitmaps only and no outlines; no companion font is made from it";
        case MessageId::RestrictedLicence:
            return u"The licence of " + Quoted(arg(0)) +
                   u" does not allow embedding it (OS/2 fsType is restricted); no modified "
                   u"copy is made";
        case MessageId::FontFileDamaged:
            return u"The font file of " + Quoted(arg(0)) + u" is damaged or cut short: " + arg(1);
        // Takes the font, its glyphs without a code point and the free code points, in that order,
        // the figures already written as text: "Naskh", "7000" and "6400" read as "Naskh" has 7000
        // glyphs without a code point, more than the 6400 free ones.
        case MessageId::TooManyGlyphs:
            return Quoted(arg(0)) + u" has " + arg(1) +
                   u" glyphs without a code point, more than the " + arg(2) +
                   u" free Private Use code points U+E000 to U+F8FF can reach";
        case MessageId::TablesTooLarge:
            return u"The new tables of " + Quoted(arg(0)) + u" are too large for a font";
        case MessageId::CompanionNotMade:
            return u"The companion font of " + Quoted(arg(0)) + u" could not be assembled";
    }
    // Reached only by a value outside the enumerators, such as one cast from a number; the text is
    // then empty.
    return {};
}

std::u16string WarningLine(const Messages& messages) {
    // MessageText matches the function pointer parameter, so this picks the two-argument overload
    // below and does not call itself.
    return WarningLine(messages, MessageText);
}

std::u16string WarningLine(const Messages& messages, std::u16string (*textOf)(const Message&)) {
    std::u16string line;
    for (const Message& m : messages) {
        // The message's kind decides, not its id, so the same id is listed as a warning and passed
        // over as an error.
        if (m.kind != MessageKind::Warning) {
            continue;
        }
        // The break goes before each warning but the first, so two warnings give one line break
        // and none trails; without warnings the result stays empty.
        if (!line.empty()) {
            line += u'\n';
        }
        line += textOf(m);
    }
    return line;
}

}  // namespace tazu
