// Writes the benchmark corpus as UTF-8 with LF line ends: make_corpus FILE BYTES
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Corpus.h"
#include "TextIo.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE BYTES\n", argv[0]);
        return 2;
    }
    const std::size_t bytes = std::strtoull(argv[2], nullptr, 10);
    // Each code unit takes at least one byte: generate enough, then cut after a whole line.
    std::u16string corpus = tazu::bench::GenerateCorpus(bytes);
    std::string out;
    tazu::cli::AppendUtf8(tazu::cli::FromPipelineText(corpus, tazu::cli::LineEnd::Lf), out);
    out.resize(out.rfind('\n', bytes) + 1);
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr || std::fwrite(out.data(), 1, out.size(), file) != out.size() ||
        std::fclose(file) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
