#include "RestoreCommand.h"

#include "RestoreText.h"

namespace tazu {

RestoreCommand::Outcome RestoreCommand::Restore(std::u16string_view convertedBox,
                                                std::u16string_view originalBox,
                                                const ConversionOptions& options,
                                                const Font* font) {
    // The original-text box still holds the last restoration and the converted-text box what
    // a conversion of it wrote: the text to restore is the one restored last time.
    const bool retry = m_restored && m_convertedSinceRestore && originalBox == m_written &&
                       convertedBox == m_convertedSince;
    const std::u16string source = retry ? m_source : std::u16string(convertedBox);
    Outcome outcome;
    if (source.empty()) {
        outcome.messages.push_back({MessageKind::Warning, MessageId::NothingToRestore});
        return outcome;
    }
    ConversionResult result = RestoreText(source, options, font);
    outcome.ran = true;
    outcome.original = std::move(result.text);
    outcome.converted = source;
    outcome.messages = std::move(result.messages);
    m_source = source;
    m_written = outcome.original;
    m_restored = true;
    m_convertedSinceRestore = false;
    return outcome;
}

void RestoreCommand::NoteConversion(std::u16string_view converted) {
    if (m_restored) {
        m_convertedSince.assign(converted);
        m_convertedSinceRestore = true;
    }
}

}  // namespace tazu
