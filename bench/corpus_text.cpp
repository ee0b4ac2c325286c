// corpus_text BYTES: writes at least BYTES of the benchmark corpus to standard output,
// UTF-8, one line each.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ConversionCorpus.h"
#include "Utf8.h"

int main(int argc, char** argv) {
    const long bytes = argc > 1 ? std::atol(argv[1]) : 3'000'000;
    const auto corpus = tazu::bench::ConversionCorpus(2000);
    long written = 0;
    while (written < bytes) {
        for (const std::u16string& line : corpus) {
            const std::string text = tazu::Utf16ToUtf8(line) + "\n";
            std::fputs(text.c_str(), stdout);
            written += static_cast<long>(text.size());
            if (written >= bytes) {
                break;
            }
        }
    }
    return 0;
}
