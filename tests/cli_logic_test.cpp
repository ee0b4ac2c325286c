/*
 * Checks the command-line converter from inside one process: bytes decoded to UTF-16, text brought
 * to the pipeline's CR LF form and back, arguments parsed, and RunConverter run with a layout
 * stage that the test supplies. Cases mostly sit in tables, with one loop sending each row through
 * the same checks. Classes that take input in parts get the same text in several step sizes, so a
 * result that depended on where a part ended would show. Output goes to temporary files that are
 * read back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "Converter.h"
#include "ConverterOptions.h"
#include "LayoutConversion.h"
#include "MessageTexts.h"
#include "SettingsWord.h"
#include "TextIo.h"
#include "Utf8.h"

namespace tazu::cli {
namespace {

std::string Utf8(std::u16string_view text) {
    std::string out;
    AppendUtf8(text, out);
    return out;
}

// Rewinds first, since writing left the position at the end. Each append takes the number of bytes
// fread reported, so the NUL bytes of UTF-16 output are kept. The file stays open for the caller
// to close.
std::string ReadAll(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, got);
    }
    return text;
}

TEST(DecodeText, DecodesUtf8AndUtf16WithByteOrderMark) {
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    // The UTF-16 rows pass a length because a string made from the bare literal would stop at its
    // first NUL byte. After FF FE the low byte comes first, so 28 06 is U+0628; after FE FF the
    // high byte does, so D8 3D DE 00 is the pair for U+1F600. A mark with nothing after it gives
    // empty text.
    const Case cases[] = {
        {"abc", u"abc"},
        {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", u"\u0633\u0644\u0627\u0645"},
        {"\xEF\xBB\xBF\xD8\xA8", u"\u0628"},  // UTF-8 mark dropped
        {"\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u20AC\U0001F600"},
        {std::string("\xFF\xFE\x28\x06\x0D\x00\x0A\x00", 8), u"\u0628\r\n"},
        {std::string("\xFE\xFF\x06\x28\xD8\x3D\xDE\x00", 8), u"\u0628\U0001F600"},
        {std::string("\xFF\xFE", 2), u""},
        {"", u""},
    };
    for (const Case& c : cases) {
        DecodedText decoded = DecodeText(c.bytes);
        EXPECT_EQ(decoded.error, "") << c.bytes;
        EXPECT_EQ(decoded.text, c.text) << c.bytes;
    }
}

TEST(DecodeText, RefusesBrokenInputSayingWhere) {
    struct Case {
        std::string bytes;
        std::string error;
    };
    const Case cases[] = {
        {"ab\n\xD8\xA8x\xD8", "invalid UTF-8 at line 2, column 3 (byte 6)"},  // cut off
        {"\xC0\x80", "invalid UTF-8 at line 1, column 1 (byte 0)"},           // overlong
        {"a\xED\xA0\x80", "invalid UTF-8 at line 1, column 2 (byte 1)"},      // surrogate
        {"\xF4\x90\x80\x80", "invalid UTF-8 at line 1, column 1 (byte 0)"},   // past U+10FFFF
        {"\x80", "invalid UTF-8 at line 1, column 1 (byte 0)"},
        {"\xE2\x82", "invalid UTF-8 at line 1, column 1 (byte 0)"},
        {std::string("a\0b", 3), "NUL character at line 1, column 2 (byte 1)"},
        {std::string("\xFF\xFE\x28", 3), "odd number of bytes"},
        {std::string("\xFF\xFE\x0A\x00\x41\x00\x00\xD8", 8),
         "invalid UTF-16 at line 2, column 2 (byte 6): a lone high surrogate"},
        {std::string("\xFE\xFF\xDC\x00", 4),
         "invalid UTF-16 at line 1, column 1 (byte 2): a lone low surrogate"},
        {std::string("\xFF\xFE\x41\x00\x00\x00", 6), "NUL character at line 1, column 2 (byte 4)"},
    };
    for (const Case& c : cases) {
        DecodedText decoded = DecodeText(c.bytes);
        EXPECT_NE(decoded.error.find(c.error), std::string::npos)
            << "got: " << decoded.error << "\nwanted: " << c.error;
        // A decoder that only measures finds the same, given the bytes whole or one by one.
        for (const std::size_t step : {c.bytes.size(), std::size_t(1)}) {
            // No row has empty bytes, so both steps are at least 1 and the loop moves on. Feed's
            // answer is not looked at: bytes after the fault are still offered, and Finish must go
            // on naming the first fault.
            TextDecoder measure(TextDecoder::Output::Measures);
            for (std::size_t i = 0; i < c.bytes.size(); i += step) {
                measure.Feed(std::string_view(c.bytes).substr(i, step));
            }
            const std::string error = measure.Finish().error;
            EXPECT_NE(error.find(c.error), std::string::npos)
                << "measured, step " << step << ": " << error << "\nwanted: " << c.error;
        }
    }
}

// Measuring counts the code units the text decodes to, those of its longest line (line
// ends aside), and whether a line ends in CR, however the bytes arrive.
TEST(TextDecoder, MeasuresTheTextWithoutMakingIt) {
    struct Case {
        std::string bytes;
        std::size_t units;
        std::size_t longest;
        bool cr;
    };
    // Units include line ends, the longest line does not: ab, LF, cd, CR LF and xyz make 2 + 1 + 2
    // + 2 + 3 = 10 units with a longest line of 3. U+FEFB is EF BB BB, which differs from the
    // byte-order mark EF BB BF in its last byte alone; a decoder that judged by two bytes would
    // drop it and count 3 units instead of 4.
    const Case cases[] = {
        {"", 0, 0, false},
        {"abc", 3, 3, false},
        {"ab\ncd\r\nxyz", 10, 3, true},
        {"\n\n", 2, 0, false},
        {"x\ry", 3, 1, true},
        // A UTF-8 byte-order mark dropped; Arabic letters one unit each, an emoji two.
        {"\xEF\xBB\xBF\xD8\xB3\xD9\x84\n\xF0\x9F\x98\x80x", 6, 3, false},
        // U+FEFB (three bytes) and U+20AC.
        {"\xEF\xBB\xBB \xE2\x82\xAC\n", 4, 3, false},
        {std::string("\xFF\xFE\x61\x00\x0D\x00\x62\x00\x63\x00", 10), 4, 2, true},
        {std::string("\xFE\xFF\x06\x28\x00\x0A\xD8\x3D\xDE\x00\x00\x41", 12), 5, 3, false},
    };
    for (const Case& c : cases) {
        for (const std::size_t step : {std::size_t(1), std::size_t(2), std::size_t(3),
                                       std::max<std::size_t>(c.bytes.size(), 1)}) {
            // The small steps cut inside marks and characters; the last gives the row whole. For
            // the empty row the max raises a step of 0 to 1, nothing is fed, and Finish must still
            // answer without an error.
            TextDecoder measure(TextDecoder::Output::Measures);
            for (std::size_t i = 0; i < c.bytes.size(); i += step) {
                EXPECT_TRUE(measure.Feed(std::string_view(c.bytes).substr(i, step)));
            }
            const DecodedText result = measure.Finish();
            EXPECT_EQ(result.error, "") << c.bytes;
            EXPECT_TRUE(result.text.empty()) << c.bytes;
            EXPECT_EQ(measure.Units(), c.units) << c.bytes << " step " << step;
            EXPECT_EQ(measure.LongestLine(), c.longest) << c.bytes << " step " << step;
            EXPECT_EQ(measure.SawCr(), c.cr) << c.bytes << " step " << step;
        }
    }
}

// Decoded into the caller's text piece by piece, the pieces join up to the text; a piece
// with an error adds nothing.
TEST(TextDecoder, DecodesIntoTheCallersText) {
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", u"\u0633\u0644\u0627\u0645"},
        {"\xEF\xBB\xBF\xD8\xA8\xEF\xBB\xBB", u"\u0628\uFEFB"},
        {"\xE2\x82\xAC\xF0\x9F\x98\x80\n", u"\u20AC\U0001F600\n"},
        {std::string("\xFF\xFE\x28\x06\x3D\xD8\x00\xDE\x0D\x00\x0A\x00", 12),
         u"\u0628\U0001F600\r\n"},
        {std::string("\xFE\xFF\x06\x28\xD8\x3D\xDE\x00", 8), u"\u0628\U0001F600"},
    };
    for (const Case& c : cases) {
        // A character here takes up to four bytes, so the shorter steps leave one unfinished for a
        // later Feed to complete, and the longer ones can bring the end of one with the start of
        // the next.
        for (std::size_t step = 1; step <= 5; ++step) {
            TextDecoder decoder;
            std::u16string text;
            for (std::size_t i = 0; i < c.bytes.size(); i += step) {
                EXPECT_TRUE(decoder.Feed(std::string_view(c.bytes).substr(i, step), text));
            }
            const DecodedText rest = decoder.Finish();
            EXPECT_EQ(rest.error, "");
            EXPECT_EQ(text + rest.text, c.text) << c.bytes << " step " << step;
        }
    }
    TextDecoder decoder;
    std::u16string text = u"kept";
    EXPECT_TRUE(decoder.Feed("abc", text));
    // The failing piece has a good d before FF, yet text stays keptabc: the piece is dropped
    // whole, not from the fault on. The error still counts the d: abc is bytes 0 to 2 and d is 3,
    // so FF is byte 4, column 5.
    EXPECT_FALSE(decoder.Feed("d\xFF", text));
    EXPECT_EQ(text, u"keptabc");
    EXPECT_NE(decoder.Finish().error.find("invalid UTF-8 at line 1, column 5 (byte 4)"),
              std::string::npos);
}

// The decoder takes its bytes in pieces of any size: byte by byte, every case decodes to
// the same text or the same error as in one piece.
TEST(TextDecoder, PiecesOfAnySizeDecodeAsTheWhole) {
    // The last row has a high surrogate followed by an ordinary A, so the surrogate is known to be
    // alone only when the next unit arrives.
    const std::string cases[] = {
        "abc",
        "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85",
        "\xEF\xBB\xBF\xD8\xA8",
        "\xE2\x82\xAC\xF0\x9F\x98\x80x",
        std::string("\xFF\xFE\x28\x06\x3D\xD8\x00\xDE\x0D\x00\x0A\x00", 12),
        std::string("\xFE\xFF\x06\x28\xD8\x3D\xDE\x00", 8),
        "\xFF\xFE",
        "\xEF\xBB",
        "",
        "ab\n\xD8\xA8x\xD8",
        "\xC0\x80",
        "a\xED\xA0\x80",
        "\xF0\x9F\x98",
        std::string("a\0b", 3),
        std::string("\xFF\xFE\x28", 3),
        std::string("\xFF\xFE\x0A\x00\x41\x00\x00\xD8", 8),
        std::string("\xFF\xFE\x0A\x00\x00\xD8\x41\x00", 8),
    };
    for (const std::string& bytes : cases) {
        const DecodedText whole = DecodeText(bytes);
        TextDecoder decoder;
        for (char byte : bytes) {
            // The view points at the loop's own copy of the byte, which is gone after this turn,
            // so the decoder has to copy what it keeps of an unfinished character.
            decoder.Feed(std::string_view(&byte, 1));
        }
        const DecodedText pieces = decoder.Finish();
        EXPECT_EQ(pieces.text, whole.text) << bytes;
        EXPECT_EQ(pieces.error, whole.error) << bytes;
    }
    // Whole and pieces could agree on the same wrong text, so an emoji in each encoding is also
    // held against its known value.
    EXPECT_EQ(DecodeText("\xF0\x9F\x98\x80").text, u"\U0001F600");
    EXPECT_EQ(DecodeText(std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6)).text, u"\U0001F600");
}

// Reading stops at the first unit that is not valid: later bytes are not taken, so an
// endless input such as /dev/zero ends at once.
TEST(TextDecoder, StopsAtTheFirstInvalidUnit) {
    TextDecoder decoder;
    EXPECT_TRUE(decoder.Feed("valid text, "));
    // The first piece is bytes 0 to 11 and the word here 12 to 15, so the NUL is byte 16, column
    // 17. The next Feed is refused though its bytes are valid, because the fault has ended the
    // reading.
    EXPECT_FALSE(decoder.Feed(std::string("then\0", 5)));
    EXPECT_FALSE(decoder.Feed(std::string(1 << 20, 'x')));
    const DecodedText decoded = decoder.Finish();
    EXPECT_NE(decoded.error.find("NUL character at line 1, column 17 (byte 16)"), std::string::npos)
        << decoded.error;
    EXPECT_TRUE(decoded.text.empty());
}

// Text taken out on the way joins up to the whole, and a later error's position still
// counts from the input's start.
TEST(TextDecoder, TakingTheTextOnTheWayKeepsItAndThePositions) {
    const std::string cases[] = {
        "ab\ncd\nef",
        "ab\ncd\xFF",
        "\xD8\xB3\n\xD9\x84x\n\xC0\x80",
        "\xF0\x9F\x98\x80\n\xF0\x9F",
        std::string("\xFF\xFE\x41\x00\x0A\x00\x42\x00\x00\xDC", 10),
        std::string("ab\ncd\0", 6),
    };
    for (const std::string& bytes : cases) {
        const DecodedText whole = DecodeText(bytes);
        TextDecoder decoder;
        std::u16string taken;
        for (char byte : bytes) {
            decoder.Feed(std::string_view(&byte, 1));
            decoder.TakeText(taken);
        }
        const DecodedText rest = decoder.Finish();
        EXPECT_EQ(rest.error, whole.error) << bytes;
        // For a broken row just the errors are compared: text before the fault has already been
        // taken out, so the two texts need not match.
        if (whole.error.empty()) {
            EXPECT_EQ(taken + rest.text, whole.text) << bytes;
        }
    }
}

// A text cut into pieces as it arrives: the pieces joined are the pipeline text, and each
// cut lies after a line end that is neither the last nor followed by another.
TEST(PipelinePieces, PiecesJoinedAreTheWholeText) {
    // The rows cover the three line ends alone and mixed, blank lines, and text with no line end.
    // CR CR LF LF holds three line ends, not four, as its middle two units are one CR LF.
    const std::u16string texts[] = {
        u"a\nb\n",
        u"a\r\nb\r\nc",
        u"a\rb\rc\r",
        u"a\r\nb\nc\rd\r\n",
        u"ab",
        u"\n\nab\n\n\ncd",
        u"\r\r\n\n",
        u"",
        u"x\r\n\r\ny\r\n\r\n",
        u"one\ntwo\rthree\r\nfour\n\rfive",
    };
    for (const std::u16string& text : texts) {
        const PipelineText whole = ToPipelineText(text);
        for (const std::size_t size : {std::size_t(1), std::size_t(3), SIZE_MAX}) {
            for (const std::size_t step : {std::size_t(1), std::size_t(2), std::size_t(100)}) {
                SCOPED_TRACE(Utf8(text) + " size " + std::to_string(size) + " step " +
                             std::to_string(step));
                // A size of 1 lets a cut come as soon as the rules allow; SIZE_MAX is never
                // reached, so the text then comes whole from Finish. Steps of one unit split a CR
                // LF between two calls to Add, and it must still count as one line end.
                PipelinePieces pieces(size);
                std::vector<std::u16string> given;
                std::u16string piece;
                for (std::size_t i = 0; i < text.size(); i += step) {
                    pieces.Add(std::u16string_view(text).substr(i, step));
                    // One Add can complete several pieces, so Next is asked until it says no. A
                    // moved-from string has unspecified contents, so piece is cleared before Next
                    // gets it again.
                    while (pieces.Next(piece)) {
                        given.push_back(std::move(piece));
                        piece.clear();
                    }
                }
                const PipelineText last = pieces.Finish();
                std::u16string joined;
                for (const std::u16string& p : given) {
                    // Checked first because size() - 2 on a shorter piece would wrap round to a
                    // huge position and substr would throw.
                    ASSERT_GE(p.size(), 2u);
                    EXPECT_EQ(p.substr(p.size() - 2), u"\r\n");
                    joined += p;
                }
                if (!given.empty()) {
                    // For a LF b LF the whole is a CR LF b, and the one place to cut is before b.
                    // A cut between two line ends would leave the last part starting with CR, and
                    // one after the final line end would leave it empty. Once a piece was given a
                    // line end has been seen, so FirstLineEnd has a value to dereference.
                    ASSERT_FALSE(last.text.empty());
                    EXPECT_NE(last.text.front(), u'\r');
                    EXPECT_EQ(*pieces.FirstLineEnd(), whole.lineEnd);
                }
                EXPECT_EQ(joined + last.text, whole.text);
                EXPECT_EQ(last.lineEnd, whole.lineEnd);
                EXPECT_EQ(last.endsWithLineEnd, whole.endsWithLineEnd);
                if (size == SIZE_MAX) {
                    EXPECT_TRUE(given.empty());
                }
            }
        }
    }
}

// A text whose lines end in LF alone, its LF line ends kept: the same pieces as with CR LF,
// each CR LF an LF, taken from the pieces' own buffer as well as added.
TEST(PipelinePieces, PiecesThatKeepLfAreTheSamePiecesWithLf) {
    const std::u16string texts[] = {
        u"a\nb\n", u"ab", u"\n\nab\n\n\ncd", u"\n", u"", u"x\n\ny\n\n", u"one\ntwo\nthree",
    };
    for (const std::u16string& text : texts) {
        const PipelineText whole = ToPipelineText(text);
        for (const std::size_t size : {std::size_t(1), std::size_t(3), SIZE_MAX}) {
            for (const std::size_t step : {std::size_t(1), std::size_t(2), std::size_t(100)}) {
                SCOPED_TRACE(Utf8(text) + " size " + std::to_string(size) + " step " +
                             std::to_string(step));
                PipelinePieces crlf(size);
                PipelinePieces lf(size, PipelinePieces::LineEnds::KeptLf);
                std::u16string a;
                std::u16string b;
                for (std::size_t i = 0; i < text.size(); i += step) {
                    crlf.Add(std::u16string_view(text).substr(i, step));
                    // Text goes straight into the buffer that Pending returns, not through Add, so
                    // Next must find the line ends there by itself.
                    lf.Pending() += std::u16string_view(text).substr(i, step);
                    bool gotCrLf = false;
                    while (crlf.Next(a)) {
                        gotCrLf = true;
                        // The two run in step: each CR LF piece must be matched at once by one LF
                        // piece, and afterwards the LF side must have none left. gotCrLf only
                        // tells the failure text whether this step had given a piece.
                        ASSERT_TRUE(lf.Next(b));
                        EXPECT_EQ(b, FromPipelineText(a, LineEnd::Lf));
                        EXPECT_EQ(b.back(), u'\n');
                        EXPECT_EQ(lf.FirstLineEnd(), LineEnd::Lf);
                    }
                    EXPECT_FALSE(lf.Next(b)) << gotCrLf;
                }
                const PipelineText lastCrLf = crlf.Finish();
                const PipelineText lastLf = lf.Finish();
                EXPECT_EQ(lastLf.text, FromPipelineText(lastCrLf.text, LineEnd::Lf));
                EXPECT_EQ(lastLf.lineEnd, LineEnd::Lf);
                EXPECT_EQ(lastLf.endsWithLineEnd, whole.endsWithLineEnd);
            }
        }
    }
}

TEST(RunCatchingOutOfMemory, SaysSoAndExitsWithOne) {
    std::FILE* errors = std::tmpfile();
    // The return type is written out because a lambda that does nothing but throw would return
    // void. Both runs write to the same file, so reading back just one message also shows that the
    // second run, whose exit code passes through unchanged, wrote nothing.
    EXPECT_EQ(RunCatchingOutOfMemory([]() -> int { throw std::bad_alloc(); }, errors),
              kExitConversionError);
    EXPECT_EQ(RunCatchingOutOfMemory([] { return kExitWarnings; }, errors), kExitWarnings);
    std::rewind(errors);
    char buffer[256] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, errors);
    EXPECT_EQ(std::string(buffer, n),
              "tazu-convert: error: not enough memory for this conversion\n");
    std::fclose(errors);
}

TEST(PipelineText, LineEndsBecomeCrLfAndComeBackInTheInputsStyle) {
    struct Case {
        std::u16string in;
        std::u16string pipeline;
        LineEnd lineEnd;
        bool endsWithLineEnd;
        std::u16string back;  // the pipeline text written in the input's style
    };
    // One final line end is taken off and remembered in endsWithLineEnd, so back, made from the
    // text alone, lacks it; of two LFs one stays, as CR LF. The first line end decides the style:
    // in the fourth row it is CR LF, and the LF and CR after it come back as CR LF too. With no
    // line end the style is LF.
    const Case cases[] = {
        {u"a\nb\n", u"a\r\nb", LineEnd::Lf, true, u"a\nb"},
        {u"a\r\nb\r\n", u"a\r\nb", LineEnd::CrLf, true, u"a\r\nb"},
        {u"a\rb", u"a\r\nb", LineEnd::Cr, false, u"a\rb"},
        {u"a\r\nb\nc\rd", u"a\r\nb\r\nc\r\nd", LineEnd::CrLf, false, u"a\r\nb\r\nc\r\nd"},
        {u"ab", u"ab", LineEnd::Lf, false, u"ab"},
        {u"ab\r\n", u"ab", LineEnd::CrLf, true, u"ab"},
        {u"\n", u"", LineEnd::Lf, true, u""},
        {u"\n\n", u"\r\n", LineEnd::Lf, true, u"\n"},
        {u"", u"", LineEnd::Lf, false, u""},
    };
    for (const Case& c : cases) {
        PipelineText text = ToPipelineText(c.in);
        EXPECT_EQ(text.text, c.pipeline) << Utf8(c.in);
        EXPECT_EQ(text.lineEnd, c.lineEnd) << Utf8(c.in);
        EXPECT_EQ(text.endsWithLineEnd, c.endsWithLineEnd) << Utf8(c.in);
        EXPECT_EQ(FromPipelineText(text.text, text.lineEnd), c.back) << Utf8(c.in);
        // Made in the text's own buffer, the same.
        PipelineText moved = ToPipelineText(std::u16string(c.in));
        EXPECT_EQ(moved.text, c.pipeline) << Utf8(c.in);
        EXPECT_EQ(moved.lineEnd, c.lineEnd) << Utf8(c.in);
        EXPECT_EQ(moved.endsWithLineEnd, c.endsWithLineEnd) << Utf8(c.in);
        // Written with the input's line ends, as a slice at a time.
        std::FILE* out = std::tmpfile();
        {
            // The block ends the writer's life before the file is read, so the check does not rest
            // on when the writer passes its bytes on.
            OutputWriter writer(out, false);
            writer.WriteLines(text.text, text.lineEnd);
        }
        std::rewind(out);
        char buffer[64] = {};
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, out);
        std::fclose(out);
        EXPECT_EQ(std::string(buffer, n), Utf8(c.back)) << Utf8(c.in);
    }
}

// A text longer than the writer's slices comes out whole, surrogate pairs unparted.
TEST(Output, WritesALongTextWhole) {
    std::u16string text;
    // 66,667 turns add an emoji of two units and 133,333 a letter of one, which makes 266,667
    // units, more than the 262,144 of one slice.
    for (int i = 0; i < 200000; ++i) {
        text += i % 3 == 0 ? u"\U0001F600" : u"\u0628";
    }
    std::FILE* out = std::tmpfile();
    {
        OutputWriter writer(out, false);
        writer.Write(text);
    }
    std::rewind(out);
    std::string written;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) {
        written.append(buffer, n);
    }
    std::fclose(out);
    EXPECT_EQ(written, Utf8(text));
}

// A CR LF that falls where the writer cuts a long text into slices is still one line end.
TEST(Output, ALineEndAtTheEndOfASliceStaysWhole) {
    constexpr std::size_t kSlice = std::size_t(1) << 18;  // the writer's slice, in code units
    // Moves the line end over the cut. With kSlice - 2 letters before it, CR and LF are the last
    // two units of the first slice; with kSlice - 1, CR ends that slice and LF opens the next;
    // with kSlice both open the next. A writer that forgot the CR at a cut would write two line
    // ends in the middle case.
    for (const std::size_t at : {kSlice - 2, kSlice - 1, kSlice}) {
        const std::u16string text = std::u16string(at, u'a') + u"\r\nb\r\n";
        for (const bool utf16 : {false, true}) {
            for (const LineEnd lineEnd : {LineEnd::Lf, LineEnd::Cr, LineEnd::CrLf}) {
                std::FILE* out = std::tmpfile();
                {
                    OutputWriter writer(out, utf16);
                    writer.WriteLines(text, lineEnd);
                }
                const std::string end = lineEnd == LineEnd::Lf   ? "\n"
                                        : lineEnd == LineEnd::Cr ? "\r"
                                                                 : "\r\n";
                std::string wanted = std::string(at, 'a') + end + "b" + end;
                if (utf16) {
                    // The wanted text is ASCII, so its UTF-16 form is the FF FE mark and then each
                    // byte followed by a zero high byte.
                    std::string wide = "\xFF\xFE";
                    for (const char c : wanted) {
                        wide += c;
                        wide += '\0';
                    }
                    wanted = wide;
                }
                const std::string written = ReadAll(out);
                std::fclose(out);
                EXPECT_EQ(written.size(), wanted.size()) << at;
                // Compared as a yes or no, because EXPECT_EQ would print both strings, each of
                // more than 262,000 bytes, when they differ.
                EXPECT_TRUE(written == wanted) << at << " utf16 " << utf16;
            }
        }
    }
}

TEST(Output, EncodesUtf8AndUtf16) {
    EXPECT_EQ(Utf8(u"a\u0628\uFEFB\U0001F600"), "a\xD8\xA8\xEF\xBB\xBB\xF0\x9F\x98\x80");
    // A surrogate without its partner has no UTF-8 form, so U+FFFD, bytes EF BF BD, takes its
    // place and the x after it is kept. The string is built from a char16_t value because a
    // universal character name may not name a surrogate.
    EXPECT_EQ(Utf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(Utf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
    std::string utf16;
    AppendUtf16Le(u"\u0628\r\n", utf16);
    EXPECT_EQ(utf16, std::string("\x28\x06\x0D\x00\x0A\x00", 6));
}

ParsedCommandLine Parse(std::initializer_list<const char*> args) {
    std::vector<const char*> argv{"tazu-convert"};
    argv.insert(argv.end(), args);
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(ParseCommandLine, DefaultsAreTheInitialOptions) {
    ParsedCommandLine parsed = Parse({});
    ASSERT_TRUE(parsed.options);
    // The settings word does not hold the widths, so the tab width is compared by itself.
    EXPECT_EQ(ToSettingsWord(parsed.options->conversion), ToSettingsWord(ConversionOptions{}));
    EXPECT_EQ(parsed.options->conversion.tabWidth, 8);
    EXPECT_FALSE(parsed.options->text);
    EXPECT_TRUE(parsed.options->inputs.empty());
    EXPECT_FALSE(parsed.options->utf16Output || parsed.options->crlfOutput);
}

TEST(ParseCommandLine, FlagsOverrideThePresetWhateverTheirOrder) {
    using namespace settings_bits;
    struct Case {
        std::vector<const char*> args;
        SettingsWord word;
    };
    // An option changes its own bits of the preset or word even when it stands before it: table
    // mode ahead of 3dsmax gives 0x242032 with kTableOnly added. 270386 is 0x42032 in decimal, and
    // 0xFF802030 loses bits 23 to 31, leaving 0x2030. The escapes replace one another: AutoCAD's
    // over the 3dsmax preset turn 0x242032 into 0x282032. Of flags that contradict each other or
    // repeat, the last one counts.
    const Case cases[] = {
        {{"--preset", "3dsmax"}, 0x242032},
        {{"--preset", "2"}, 0x242032},
        {{"--preset", "اوتوكاد - حروف مقلوبة"}, 0x82029},
        {{"--settings", "0x8000"}, kTableOnly | kContextDigits},
        // An old 3DS Max row's word keeps its meaning: no visual order.
        {{"--settings", "270386"}, 0x42032},
        // Bits above 22 are ignored when the word is applied.
        {{"--settings", "0xFF802030"}, 0x2030},
        {{"--mode", "table", "--preset", "3dsmax"}, 0x242032 | kTableOnly},
        {{"--no-reverse-words", "--preset", "flash"}, 0x202030},
        {{"--no-visual-order", "--preset", "flash"}, 0x2032},
        {{"--preset", "general", "--visual-order"}, 0x2030 | kBidiVisualOrder},
        {{"--mode", "table", "--spacing-harakat"}, 0x2030 | kTableOnly | kSpacingHarakat},
        {{"--preset", "flash", "--visual-embedding", "--no-preserve-spaces"}, 0x200012},
        {{"--escape-autocad", "--preset", "3dsmax"}, 0x282032},
        {{"--preset", "autocad-standard", "--escape-3dsmax"}, 0x42030},
        {{"--digits", "arabic", "--settings", "8"}, kArabicDigits},
        {{"--preset", "general", "--justify", "300", "--tab", "4"}, 0x2030 | kJustify},
        {{"--settings", "0x4000", "--no-justify"}, kContextDigits},
        {{"--reverse-letters", "--no-reverse-letters", "--reverse-letters"},
         0x2030 | kReverseLetters},
        {{"--mode", "layout-table", "--mode", "table-layout"}, 0x2030 | kTableThenLayout},
        {{"--keep-joined-letters", "--join-first-to-previous", "--join-last-to-next",
          "--ignore-right-left-order", "--ignore-digit-order", "--ignore-symbol-order",
          "--keep-bracket-direction", "--partial-letter-reversal", "--digits", "english"},
         0x3FE8 | kPartialLetterReversal},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"tazu-convert"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ParsedCommandLine parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(ToSettingsWord(parsed.options->conversion), c.word)
            << c.args.front() << " " << c.args.back();
    }

    // These are the two ends of each range, 0 and 10000 for justify and 0 and 100 for tab, and
    // both ends are allowed.
    ParsedCommandLine widths = Parse({"--justify", "0", "--tab", "0"});
    ASSERT_TRUE(widths.options);
    EXPECT_EQ(widths.options->conversion.justifyWidth, 0);
    EXPECT_EQ(widths.options->conversion.tabWidth, 0);
    ParsedCommandLine widest = Parse({"--justify", "10000", "--tab", "100"});
    ASSERT_TRUE(widest.options);
    EXPECT_EQ(widest.options->conversion.justifyWidth, 10000);
    EXPECT_EQ(widest.options->conversion.tabWidth, 100);
}

TEST(ParseCommandLine, InputsAndOutputChoices) {
    ParsedCommandLine files = Parse({"a.txt", "-", "--crlf", "b.txt", "--utf16"});
    ASSERT_TRUE(files.options);
    EXPECT_EQ(files.options->inputs, (std::vector<std::string>{"a.txt", "-", "b.txt"}));
    EXPECT_TRUE(files.options->crlfOutput && files.options->utf16Output);

    ParsedCommandLine text = Parse({"--text", "سلام"});
    ASSERT_TRUE(text.options);
    EXPECT_EQ(text.options->text, "سلام");
}

TEST(ParseCommandLine, StopsWithHelpListsAndUsageErrors) {
    struct Case {
        std::vector<const char*> args;
        int exitCode;
        std::string inOutput;
        std::string inError;
    };
    // A stop leaves options unset. The two text columns are parts to look for, and an empty one
    // matches whatever is there. The word autocad begins several preset names but is none of them,
    // so it is refused with the names listed. 0x1FFFFFFFF needs 33 bits, and 12x has a letter
    // after its digits, so neither is a settings word.
    const Case cases[] = {
        {{"--help"}, kExitDone, "--partial-letter-reversal", ""},
        {{"--list-presets"}, kExitDone, "6  autocad-partial", ""},
        {{"--version"}, kExitDone, "tazu-convert 2.1.0.0\n", ""},
        {{"--version", "--mode", "layout"}, kExitDone, "2.1.0.0", ""},
        {{"--preset", "autocad"}, kExitUsage, "", "autocad-reversed-letters"},
        {{"--preset", "7"}, kExitUsage, "", "unknown preset '7'"},
        {{"--bogus"}, kExitUsage, "", "--keep-bracket-direction"},
        {{"--mode", "tables"}, kExitUsage, "", "layout, table, layout-table, table-layout"},
        {{"--digits", "hindi"}, kExitUsage, "", "context, english, arabic"},
        {{"--line-end", "cr"}, kExitUsage, "", "input, crlf, lf"},
        {{"--line-end", "lf", "--crlf"}, kExitUsage, "", "--crlf excludes --line-end"},
        {{"--settings", "0x1FFFFFFFF"}, kExitUsage, "", "not a settings word"},
        {{"--settings", "12x"}, kExitUsage, "", "not a settings word"},
        {{"--settings", "-1"}, kExitUsage, "", "not a settings word"},
        {{"--preset", "0", "--settings", "0"}, kExitUsage, "", "--settings"},
        {{"--text", "x", "file.txt"}, kExitUsage, "", "files"},
        {{"--escape-3dsmax", "--escape-autocad"}, kExitUsage, "", "exclude each other"},
        {{"--justify"}, kExitUsage, "", "--justify"},
        {{"--tab", "many"}, kExitUsage, "", "--tab"},
        // The widths a drawing can use, refused past them as --size is.
        {{"--tab", "101"}, kExitUsage, "", "--tab: Value 101 not in range 0 to 100"},
        {{"--tab", "-1"}, kExitUsage, "", "--tab"},
        {{"--tab", "2147483647"}, kExitUsage, "", "--tab"},
        {{"--justify", "10001"}, kExitUsage, "", "--justify: Value 10001 not in range 0 to 10000"},
        {{"--justify", "-20"}, kExitUsage, "", "--justify"},
        {{"--list", ""}, kExitUsage, "", "--list: the list file's name is empty"},
        {{"--preview", ""}, kExitUsage, "", "--preview: the picture's file name is empty"},
        {{"--make-font", "Amiri", "--output", ""},
         kExitUsage,
         "",
         "--output: the font file's name is empty"},
        // A value that starts with "--" is a flag put where a value was forgotten.
        {{"--preview", "--check", "in.txt"},
         kExitUsage,
         "",
         "--preview: '--check' is a flag, not a value; write --preview=--check or ./--check"},
        {{"--make-font", "Amiri", "--output", "--verbose"}, kExitUsage, "", "--output=--verbose"},
        {{"--font", "--size", "40"}, kExitUsage, "", "'--size' is a flag"},
        {{"--text", "--", "x"}, kExitUsage, "", "'--' is a flag"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"tazu-convert"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ParsedCommandLine parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_FALSE(parsed.options) << c.args.front();
        EXPECT_EQ(parsed.exitCode, c.exitCode) << c.args.front();
        EXPECT_NE(parsed.output.find(c.inOutput), std::string::npos) << parsed.output;
        EXPECT_NE(parsed.error.find(c.inError), std::string::npos) << parsed.error;
    }
}

// Help and usage errors are the same whatever else the command line names: they list and
// name every option, those it does not name included.
TEST(ParseCommandLine, HelpAndErrorsKnowEveryOptionWhateverIsGiven) {
    const ParsedCommandLine help = Parse({"--help"});
    const ParsedCommandLine bogus = Parse({"--bogus"});
    // Looked for by name first, since two help texts that both left the option out would still be
    // equal.
    ASSERT_NE(help.output.find("--partial-letter-reversal"), std::string::npos);
    for (const ParsedCommandLine& parsed :
         {Parse({"--mode", "table", "--text", "x", "--help"}), Parse({"-h", "--utf16"})}) {
        EXPECT_FALSE(parsed.options);
        EXPECT_EQ(parsed.output, help.output);
    }
    const ParsedCommandLine given = Parse({"--mode", "table", "--bogus", "--text", "x"});
    EXPECT_EQ(given.exitCode, kExitUsage);
    EXPECT_EQ(given.error, bogus.error);
    EXPECT_NE(given.error.find("--keep-bracket-direction"), std::string::npos);

    // What an option needs is named though the command line does not name it.
    struct Case {
        std::vector<const char*> args;
        std::string error;
    };
    // Three rows lack the option their error names, one joins two that exclude each other, and the
    // last gives a size one below the lowest allowed.
    const Case cases[] = {
        {{"--name", "X", "--text", "x"}, "--name requires --make-font"},
        {{"--install"}, "--install requires --make-font"},
        {{"--redo", "2", "--mode", "table"}, "--redo requires --list"},
        {{"--no-justify", "--justify", "300"}, "--justify excludes --no-justify"},
        {{"--size", "9", "--mode", "table"}, "--size: Value 9 not in range 10 to 70"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"tazu-convert"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ParsedCommandLine parsed =
            ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_FALSE(parsed.options) << c.args.front();
        EXPECT_EQ(parsed.exitCode, kExitUsage) << c.args.front();
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
    }
}

// A value that starts with "--" is taken when it is joined to its option with "=", or
// written as a path; after "--" every argument is a file.
TEST(ParseCommandLine, ValuesThatLookLikeFlagsWrittenSoAreTaken) {
    // After the equals sign the rest of the argument is the value, whatever it looks like. That
    // check stays false shows --check was used up as the picture's file name and not read as a
    // flag too.
    ParsedCommandLine joined = Parse({"--preview=--check", "--text=--x", "--font=--f"});
    ASSERT_TRUE(joined.options) << joined.error;
    EXPECT_EQ(joined.options->previewFile, "--check");
    EXPECT_EQ(joined.options->text, "--x");
    EXPECT_EQ(joined.options->fontFace, "--f");
    EXPECT_FALSE(joined.options->check);

    ParsedCommandLine path = Parse({"--preview", "./--check", "--check"});
    ASSERT_TRUE(path.options) << path.error;
    EXPECT_EQ(path.options->previewFile, "./--check");
    EXPECT_TRUE(path.options->check);

    ParsedCommandLine files = Parse({"--font", "Amiri", "--", "--notes.txt"});
    ASSERT_TRUE(files.options) << files.error;
    EXPECT_EQ(files.options->fontFace, "Amiri");
    EXPECT_EQ(files.options->inputs, std::vector<std::string>{"--notes.txt"});

    // A flag's own value is never the next argument, so a flag before a flag is fine.
    ParsedCommandLine flags = Parse({"--check", "--verbose", "--mode", "table"});
    ASSERT_TRUE(flags.options) << flags.error;
    EXPECT_TRUE(flags.options->check && flags.options->verbose);
}

TEST(ParseCommandLine, FontFlags) {
    // The size goes into the conversion's options, and the preset named after it does not put it
    // back to the default of 30.
    ParsedCommandLine parsed = Parse({"--font", "DejaVu Sans", "--size", "40", "--trace", "--check",
                                      "--verbose", "--preset", "flash"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->fontFace, "DejaVu Sans");
    EXPECT_EQ(parsed.options->conversion.fontSize, 40);
    EXPECT_TRUE(parsed.options->trace && parsed.options->check && parsed.options->verbose);
    EXPECT_FALSE(parsed.options->listFonts);

    ParsedCommandLine defaults = Parse({});
    ASSERT_TRUE(defaults.options);
    EXPECT_EQ(defaults.options->fontFace, "");
    EXPECT_EQ(defaults.options->conversion.fontSize, 30);
    EXPECT_FALSE(defaults.options->trace || defaults.options->check);

    for (const char* size : {"9", "71", "big"}) {
        EXPECT_FALSE(Parse({"--size", size}).options) << size;
    }
    EXPECT_TRUE(Parse({"--size", "10"}).options);
    EXPECT_TRUE(Parse({"--size", "70"}).options);
}

TEST(ParseCommandLine, PreviewFlags) {
    ParsedCommandLine defaults = Parse({});
    ASSERT_TRUE(defaults.options);
    // The minimum holds its default of 90 even while match is off, so minMatch alone does not tell
    // whether figures are wanted.
    EXPECT_FALSE(defaults.options->match);
    EXPECT_EQ(defaults.options->minMatch, 90);
    EXPECT_EQ(defaults.options->previewFile, "");

    ParsedCommandLine preview = Parse({"--preview", "out.png", "--match"});
    ASSERT_TRUE(preview.options) << preview.error;
    EXPECT_EQ(preview.options->previewFile, "out.png");
    EXPECT_TRUE(preview.options->match);

    ParsedCommandLine minimum = Parse({"--min-match", "75"});
    ASSERT_TRUE(minimum.options) << minimum.error;
    EXPECT_TRUE(minimum.options->match);  // a minimum is only of use with the figures
    EXPECT_EQ(minimum.options->minMatch, 75);

    for (const char* n : {"-1", "101", "most"}) {
        EXPECT_FALSE(Parse({"--min-match", n}).options) << n;
    }
}

// What RunConverter writes to standard output and standard error, and its exit code.
struct RunResult {
    int exitCode = 0;
    std::string output;
    std::string errors;
};

RunResult RunWith(const ConverterOptions& options, const LayoutStage& stage) {
    // Both streams are read before they are closed, because a file from tmpfile is deleted at its
    // closing.
    std::FILE* out = std::tmpfile();
    std::FILE* errors = std::tmpfile();
    RunResult result;
    result.exitCode = RunConverter(options, stage, out, errors);
    result.output = ReadAll(out);
    result.errors = ReadAll(errors);
    std::fclose(out);
    std::fclose(errors);
    return result;
}

TEST(RunConverter, WithoutALayoutStageTheLayoutModesFail) {
    ConverterOptions options;
    options.text = "x";
    options.conversion.conversionMode = ConversionMode::LayoutThenTable;
    // An empty stage stands for a build without the layout. This mode needs the layout first, so
    // the run fails with a message instead of passing the text through the table alone.
    const RunResult result = RunWith(options, {});
    EXPECT_EQ(result.exitCode, kExitConversionError);
    EXPECT_NE(result.errors.find("The layout conversion is not available in this build."),
              std::string::npos);
}

TEST(RunConverter, CheckTurnsWarningsIntoExitThree) {
    const LayoutStage warns = [](std::u16string_view input, const ConversionOptions&,
                                 std::u16string& output, Messages& messages) {
        output = input;
        messages.push_back({MessageKind::Warning, MessageId::EscapesLeft});
    };
    // Reports an error and no warning. Its run has check on, yet the exit code is that of a failed
    // conversion and not kExitWarnings.
    const LayoutStage fails = [](std::u16string_view, const ConversionOptions&, std::u16string&,
                                 Messages& messages) {
        messages.push_back({MessageKind::Error, MessageId::LayoutFailed});
    };
    ConverterOptions options;
    options.text = "x";
    EXPECT_EQ(RunWith(options, warns).exitCode, kExitDone);
    options.check = true;
    const RunResult warned = RunWith(options, warns);
    EXPECT_EQ(warned.exitCode, kExitWarnings);
    EXPECT_NE(warned.errors.find("tazu-convert: warning: " + Utf8(kEscapesLeftWarning)),
              std::string::npos);
    EXPECT_EQ(RunWith(options, fails).exitCode, kExitConversionError);
}

// A long input is converted piece by piece where no option needs it whole: the output and
// the messages are those of converting it at once, each message once and in the order the
// whole text gives them.
TEST(RunConverter, ALongInputConvertsInPiecesAsAWhole) {
    std::vector<std::u16string> calls;
    // Keeps a copy of each input, since a view may not outlive the call. Turning a into A shows
    // that the stage ran on that part, and the warnings hang on which letters the piece holds, so
    // different pieces can give different ones.
    const LayoutStage stage = [&calls](std::u16string_view input, const ConversionOptions&,
                                       std::u16string& output, Messages& messages) {
        calls.emplace_back(input);
        output = input;
        std::replace(output.begin(), output.end(), u'a', u'A');
        if (input.find(u'a') != std::u16string_view::npos) {
            messages.push_back({MessageKind::Warning, MessageId::MissingGlyphs});
        }
        if (input.find(u'b') != std::u16string_view::npos) {
            messages.push_back({MessageKind::Warning, MessageId::PresentationForms});
        }
    };
    std::string text;
    std::string expected;
    // 20,000 lines of bbb come first, 80,000 bytes, then blank lines and lines of aaa in turn.
    // Early pieces therefore bring PresentationForms before a later one brings MissingGlyphs,
    // while one call on the whole text gives them the other way round, and that is the order
    // expected.
    for (int i = 0; i < 40000; ++i) {
        text += i < 20000 ? "bbb\n" : i % 2 ? "aaa\n" : "\n";
        expected += i < 20000 ? "bbb\n" : i % 2 ? "AAA\n" : "\n";
    }
    const std::string path = ::testing::TempDir() + "/tazu-long-input.txt";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);

    ConverterOptions options;
    options.inputs = {path};
    const RunResult pieces = RunWith(options, stage);
    EXPECT_EQ(pieces.exitCode, kExitDone);
    EXPECT_EQ(pieces.output, expected);
    std::string warnings;
    // The two warnings the stage gives, in the order of the layout's warnings.
    for (const char16_t* warning : {kMissingGlyphsWarning, kPresentationFormsWarning}) {
        warnings += "tazu-convert: warning: " + Utf8(warning) + "\n";
    }
    EXPECT_EQ(pieces.errors, warnings);
    ASSERT_GT(calls.size(), 1u);
    // The last call is left out: the pipeline text lacks the input's final line end, so its last
    // part does not end in one.
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
        EXPECT_EQ(calls[i].substr(calls[i].size() - 2), u"\r\n");
    }

    // Justification measures the whole text: one call.
    calls.clear();
    options.conversion.justify = true;
    const RunResult whole = RunWith(options, stage);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(whole.output, expected);
    EXPECT_EQ(whole.errors, pieces.errors);
    std::remove(path.c_str());
}

// "\U+" and four lower-case hexadecimal digits per code unit of `text` (ASCII).
std::string EscapedByHand(std::string_view text) {
    std::string out;
    char buffer[16];
    for (const char c : text) {
        // Four digits with zeros in front: a becomes \U+0061 and CR \U+000d. The text has to be
        // ASCII, because where char is signed a byte from 0x80 up would turn negative and print
        // eight digits.
        std::snprintf(buffer, sizeof buffer, "\\U+%04x", static_cast<unsigned>(c));
        out += buffer;
    }
    return out;
}

// With escapes, a layout that hands its text out as it is made has it escaped as it comes,
// in parts that may end between a CR and its LF: the output is the whole text's escapes,
// with the line ends asked for.
TEST(RunConverter, EscapesTheLayoutsTextAsItComes) {
    OutputDrain drain;
    // Keeps the drain that RunConverter gives in a variable the stage reads when it is called. An
    // empty one given at the end leaves the variable empty, which is checked below.
    const OutputStreaming streaming = [&drain](OutputDrain given) { drain = std::move(given); };
    std::size_t part = 1;
    std::size_t drained = 0;
    const LayoutStage stage = [&](std::u16string_view input, const ConversionOptions&,
                                  std::u16string& output, Messages&) {
        std::size_t at = 0;
        // The strict comparison holds back at least one unit of a text that is not empty for
        // output. With 16 units and parts of 3, five parts go to the drain and one unit is
        // returned; with parts of 4 it is 12 units and 4. Without a drain the whole input becomes
        // output.
        for (; drain && at + part < input.size(); at += part) {
            drain(input.substr(at, part));
            drained += part;
        }
        output = input.substr(at);
    };
    struct Case {
        LineEndChoice lineEnd;
        const char* lineEndEscaped;
        const char* lastLineEnd;
    };
    // Line ends inside the text are escaped like its letters. The last one is written plain after
    // the escapes, though the text given has none at its end, and by default it is LF even where
    // the escaped ones are CR LF.
    const Case cases[] = {
        {LineEndChoice::Default, "\r\n", "\n"},
        {LineEndChoice::Lf, "\n", "\n"},
        {LineEndChoice::CrLf, "\r\n", "\r\n"},
    };
    for (const Case& c : cases) {
        // This is the variable the stage captured by reference, so the loop changes how the stage
        // cuts. The pipeline text begins ab CR LF: a part of 3 ends between the CR and the LF,
        // while parts of 2 and 4 keep them together.
        for (part = 1; part <= 4; ++part) {
            ConverterOptions options;
            options.text = "ab\ncd\n\nef\rgh";
            options.conversion.escapeFor3dsMax = true;
            options.lineEnd = c.lineEnd;
            std::FILE* out = std::tmpfile();
            std::FILE* errors = std::tmpfile();
            drained = 0;
            EXPECT_EQ(RunConverter(options, stage, out, errors, {}, nullptr, streaming), kExitDone);
            const std::string e = c.lineEndEscaped;
            const std::string wanted =
                EscapedByHand("ab" + e + "cd" + e + e + "ef" + e + "gh") + c.lastLineEnd;
            EXPECT_EQ(ReadAll(out), wanted) << part;
            EXPECT_EQ(ReadAll(errors), "");
            EXPECT_GT(drained, 0u);
            EXPECT_FALSE(drain);  // taken back
            std::fclose(out);
            std::fclose(errors);
        }
    }
}

std::string WriteTempFile(const std::string& name, const std::string& bytes) {
    const std::string path = ::testing::TempDir() + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // A fatal assertion returns without a value, so it cannot stand in a function that returns
    // one. After a failed open the path is still returned, and a file of the same name is
    // overwritten.
    EXPECT_NE(file, nullptr);
    if (file != nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    return path;
}

// The first reading checks and measures the whole file, the second decodes it in parts;
// an error far into the file is found by the first and named by line, column and byte.
TEST(InputText, ChecksAndMeasuresAFileThenDecodesIt) {
    // 25 bytes, 13 characters, 14 code units a line: salam, space, alaikum, space, emoji, LF.
    const std::string line =
        "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 "
        "\xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85 \xF0\x9F\x98\x80\n";
    ASSERT_EQ(line.size(), 25u);
    const std::u16string text =
        u"\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645 \U0001F600\n";
    std::string bytes;
    std::u16string wanted;
    for (int i = 0; i < 6000; ++i) {  // 150,000 bytes: more than two reads
        bytes += line;
        wanted += text;
    }
    const std::string longLine = std::string(70000, 'x');  // a line longer than a read
    const std::string path = WriteTempFile("tazu-input-text.txt", bytes + longLine + "\nend");
    {
        InputText input(path);
        EXPECT_EQ(input.Check(), "");
        // 84,000 units from the 6,000 lines, 70,000 for the long line, 1 for its LF and 3 for the
        // word after it: 154,004.
        EXPECT_EQ(input.Units(), 6000 * 14 + 70000 + 1 + 3);
        EXPECT_EQ(input.LongestLine(), 70000u);
        EXPECT_TRUE(input.OnlyLf());
        std::u16string read;
        // Read adds to the string it is given, so the parts gather in read. Its false ends the
        // loop but does not say why, so Error is asked next.
        while (input.Read(read)) {
        }
        EXPECT_EQ(input.Error(), "");
        EXPECT_EQ(read, wanted + std::u16string(70000, u'x') + u"\nend");
    }
    WriteTempFile("tazu-input-text.txt", bytes + "a\r\nb");
    {
        // One CR LF after 150,000 bytes of LF lines makes OnlyLf false, so the answer needs the
        // whole file read and not just its first part.
        InputText input(path);
        EXPECT_EQ(input.Check(), "");
        EXPECT_FALSE(input.OnlyLf());
    }
    // Line 3001, after salam and the space: column 6, byte 75,009.
    WriteTempFile("tazu-input-text.txt", bytes.substr(0, 3000 * 25 + 9) + "\xD8 " + bytes);
    {
        InputText input(path);
        // D8 begins a two-byte character that the space after it cannot finish, so the fault is
        // named at the D8 itself, with 3,000 lines of 25 bytes and 9 bytes more before it.
        EXPECT_EQ(input.Check(),
                  "'" + path + "': invalid UTF-8 at line 3001, column 6 (byte 75009)");
    }
    std::remove(path.c_str());
}

// The table conversion of a file whose lines end in LF, in many pieces, with the line
// ends the input has or the options ask for.
TEST(RunConverter, TableModeWritesTheLineEndsOfTheInputOrTheOptions) {
    // سلام عليكم and لا, as cli_run.sh writes them.
    const std::string salam =
        "\xef\xba\xb3\xef\xbb\xbc\xef\xbb\xa1 "
        "\xef\xbb\x8b\xef\xbb\xa0\xef\xbb\xb4\xef\xbb\x9c\xef\xbb\xa2";
    // Lam and alef make one form. Standing alone the pair is U+FEFB; in salam it follows a joining
    // letter and is U+FEFC, so the four letters of that word come out as three forms.
    const std::string lamAlef = "\xef\xbb\xbb";
    struct Case {
        std::string end;  // the input's line ends
        bool crlfOutput;
        LineEndChoice lineEnd;
        std::string written;  // the output's
    };
    // The input's own style is kept by default, CR included; crlfOutput or a lineEnd other than
    // Default replaces it.
    const Case cases[] = {
        {"\n", false, LineEndChoice::Default, "\n"},
        {"\n", true, LineEndChoice::Default, "\r\n"},
        {"\n", false, LineEndChoice::CrLf, "\r\n"},
        {"\r\n", false, LineEndChoice::Default, "\r\n"},
        {"\r\n", false, LineEndChoice::Lf, "\n"},
        {"\r", false, LineEndChoice::Default, "\r"},
    };
    for (const Case& c : cases) {
        std::string text;
        std::string expected;
        // Each turn adds 19 bytes of words and a line end, so with LF the turns make 400,000
        // bytes. The 20 blank lines are spread over the text, and a cut may not come right before
        // one of them.
        for (int i = 0; i < 20000; ++i) {  // more than one piece
            text +=
                "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 \xd8\xb9\xd9\x84\xd9\x8a\xd9\x83\xd9\x85" + c.end;
            expected += salam + c.written;
            if (i % 1000 == 0) {
                text += c.end;
                expected += c.written;
            }
        }
        text += "\xd9\x84\xd8\xa7";
        expected += lamAlef;
        ConverterOptions options;
        options.conversion.conversionMode = ConversionMode::TableOnly;
        options.crlfOutput = c.crlfOutput;
        options.lineEnd = c.lineEnd;
        options.inputs = {WriteTempFile("tazu-table-ends.txt", text)};
        // The empty stage is enough here, as table mode finishes without a layout.
        const RunResult result = RunWith(options, {});
        EXPECT_EQ(result.exitCode, kExitDone);
        EXPECT_EQ(result.errors, "");
        EXPECT_EQ(result.output.size(), expected.size()) << Utf8(Utf8ToUtf16(c.end));
        EXPECT_TRUE(result.output == expected) << Utf8(Utf8ToUtf16(c.end)) << c.crlfOutput;
        // Ended by a line end, the output ends with one too.
        options.inputs = {WriteTempFile("tazu-table-ends.txt", text + c.end)};
        EXPECT_TRUE(RunWith(options, {}).output == expected + c.written);
        std::remove(options.inputs[0].c_str());
    }
    // Mixed line ends come out as the first of them.
    ConverterOptions options;
    options.conversion.conversionMode = ConversionMode::TableOnly;
    options.inputs = {WriteTempFile("tazu-table-ends.txt", "a\nb\r\nc\rd\n")};
    EXPECT_EQ(RunWith(options, {}).output, "a\nb\nc\nd\n");
    options.inputs = {WriteTempFile("tazu-table-ends.txt", "a\r\nb\nc\n")};
    EXPECT_EQ(RunWith(options, {}).output, "a\r\nb\r\nc\r\n");
    std::remove(options.inputs[0].c_str());
}

TEST(AddPieceMessages, EachMessageOnceInTheOrderOfTheWholeText) {
    const Message m{MessageKind::Warning, MessageId::MissingGlyphs};
    const Message p{MessageKind::Warning, MessageId::PresentationForms};
    const Message t{MessageKind::Warning, MessageId::EscapesLeft};  // another warning
    const Message e{MessageKind::Error, MessageId::LayoutFailed};
    struct Case {
        std::vector<Messages> pieces;
        Messages whole;
    };
    // A message that pieces repeat is kept once. MissingGlyphs goes before PresentationForms even
    // when its piece comes later, but stays behind another warning that came first, as the fifth
    // row shows. In the seventh the list grows from e, p to e, m, p and then e, m, p, t.
    const Case cases[] = {
        {{{p}, {m}}, {m, p}},
        {{{m}, {p}, {m}}, {m, p}},
        {{{p}, {m, p}}, {m, p}},
        {{{e}, {e}, {}}, {e}},
        {{{t}, {m}}, {t, m}},
        {{{m}, {t}}, {m, t}},
        {{{e, p}, {m}, {t}}, {e, m, p, t}},
        {{{p, t}, {m, t}}, {m, p, t}},
        {{{}, {}}, {}},
    };
    for (const Case& c : cases) {
        Messages all;
        for (const Messages& piece : c.pieces) {
            AddPieceMessages(piece, all);
        }
        EXPECT_EQ(all, c.whole) << c.pieces.size();
    }
}

// Only the list of families has content; comparing names needs neither a font nor a default
// family, so those answers are empty.
class ListedFonts : public FontServices {
  public:
    std::vector<FontFamily> ArabicFamilies() override {
        return {{u"Amiri", 4}, {u"DejaVu Sans", 4}, {u"DejaVu Sans Mono", 4}, {u"KacstOne", 4}};
    }
    FontResult MakeFont(std::u16string_view, int, FontQuality) override { return {}; }
    std::optional<std::u16string> DefaultArabicFamily() override { return std::nullopt; }
};

TEST(ClosestFamilies, NamesThatHoldTheFaceFirstThenTheFewestEdits) {
    ListedFonts fonts;
    // Case does not count, so both DejaVu names hold the face asked for. KacstOn is likewise held
    // by KacstOne, while Amiry is held by none and reaches Amiri by one changed letter. Asking for
    // 10 of the 4 families gives the 4, however far their names are from x.
    EXPECT_EQ(ClosestFamilies(fonts, u"dejavu", 2),
              (std::vector<std::u16string>{u"DejaVu Sans", u"DejaVu Sans Mono"}));
    EXPECT_EQ(ClosestFamilies(fonts, u"KacstOn", 1), (std::vector<std::u16string>{u"KacstOne"}));
    EXPECT_EQ(ClosestFamilies(fonts, u"Amiry", 1), (std::vector<std::u16string>{u"Amiri"}));
    EXPECT_EQ(ClosestFamilies(fonts, u"x", 10).size(), 4u);
}

}  // namespace
}  // namespace tazu::cli
