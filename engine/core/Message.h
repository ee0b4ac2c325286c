// The engine's one result convention: a value plus the messages meant for the user, each
// an id and the arguments its text names (a font, a path, a figure). The engine never
// shows anything and holds no texts: the window turns an id into its Arabic text
// (UserMessageText), the converter into the English one or the program's Arabic text
// where it has one (MessageText); errors go to message boxes or standard error, warnings
// to the panel's warning line or standard error.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tazu {

enum class MessageKind {
    Error,    // shown in a message box with an OK button
    Warning,  // shown on the panel's warning line
};

// What is reported. The arguments each takes are in the order given.
enum class MessageId {
    // Font services
    NoFontFace,            // no face name given to make a font of
    InvalidFontSize,       // a cell height of 0 or less
    FontNotInstalled,      // face
    FontFileUnreadable,    // face: the file holds no usable face
    FontFileUnreadableAt,  // face, path
    FontDataUnreadable,    // path, why (the system's word)

    // The layout conversion
    NoFaceSelected,          // the font list has no face selected
    FontNotPrepared,         // the font has no shaping handle
    CharacterMapUnreadable,  // the font lists no character
    LayoutFailed,            // a line could not be laid out
    LayoutUnavailable,       // the build has no layout stage
    MissingGlyphs,           // warning: a character of the text has no glyph in the font
    PresentationForms,       // warning: forms without a code point written as Unicode's
    PlainLetters,            // warning: ... and the font has no Unicode forms either

    // Restoring converted text
    EscapesLeft,          // warning: "\U+" escapes the options do not read back
    FormsAgainstOptions,  // warning: the forms show joins the restored order does not make
    PrivateUseLeft,       // warning: Private Use characters no font given reads
    NothingToRestore,     // warning: the converted-text box is empty

    // The clipboard
    ClipboardCannotOpen,
    ClipboardCannotEmpty,
    ClipboardCannotSet,

    // Writing and installing fonts
    NoFontToWrite,
    NotARegularFile,       // path
    CannotWriteFontFile,   // path
    FontFolderUnknown,     // HOME is not set
    CannotMakeFontFolder,  // path
    FontNotListed,         // warning; path

    // Companion fonts
    InvalidFontName,    // name
    NameOfTheOriginal,  // name
    BitmapOnly,         // face
    RestrictedLicence,  // face
    FontFileDamaged,    // face, what is damaged
    TooManyGlyphs,      // face, glyphs without a code point, free Private Use code points
    TablesTooLarge,     // face
    CompanionNotMade,   // face
};

struct Message {
    Message() = default;
    Message(MessageKind kind, MessageId id, std::vector<std::u16string> args = {})
        : kind(kind), id(id), args(std::move(args)) {}

    MessageKind kind = MessageKind::Error;
    MessageId id = MessageId::LayoutFailed;
    std::vector<std::u16string> args;

    friend bool operator==(const Message&, const Message&) = default;
};

using Messages = std::vector<Message>;

inline Messages ErrorMessage(MessageId id, std::vector<std::u16string> args = {}) {
    return {Message{MessageKind::Error, id, std::move(args)}};
}

inline bool HasErrors(const Messages& messages) {
    for (const Message& m : messages) {
        if (m.kind == MessageKind::Error) {
            return true;
        }
    }
    return false;
}

inline bool HasWarnings(const Messages& messages) {
    for (const Message& m : messages) {
        if (m.kind == MessageKind::Warning) {
            return true;
        }
    }
    return false;
}

}  // namespace tazu
