// The pure half of the update check: the version file's body decoded, split into lines,
// its lines mapped onto the dialog's fields, and the newest version compared with ours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tazu {

inline constexpr char kVersionFilePath[] = "/tazu/version.txt";
inline constexpr char kUpdateUserAgent[] = "Tazu/1.0";
inline constexpr std::size_t kMaxVersionFileBytes = 10240;  // a body this long is not taken
inline constexpr int kDefaultUpdatePort = 80;
inline constexpr int kDefaultConnectTimeoutMs = 30000;

// The body as UTF-16 little-endian text after its first two bytes (the byte-order mark,
// not checked). A last odd byte, half a character, is dropped.
std::u16string DecodeVersionFile(std::string_view body);

// Lines of the response: CRs are skipped before a line, a line runs to the next CR or LF;
// the character after a CR is passed over whatever it is (the LF of CR LF). So lines may
// end in CR LF or in LF alone, and a blank line after the first is an empty line.
std::vector<std::u16string> SplitResponseLines(std::u16string_view text);

// What a response puts into the dialog; an empty optional leaves that field as it is.
struct UpdateFields {
    std::optional<std::u16string> newestVersion;
    std::optional<std::u16string> date;
    std::optional<std::u16string> notes;  // each further line followed by CR LF
};
UpdateFields FieldsFromLines(const std::vector<std::u16string>& lines);

// Why an exchange with the update server failed, each with an Arabic text for the
// dialog's status line: the program's whole interface is Arabic, so the network library's
// own English descriptions are never shown.
enum class TransferFailure {
    ConnectionRefused,
    HostNotFound,
    ClosedEarly,   // the server closed the connection before its answer was whole
    BodyCutShort,  // fewer bytes than the answer announced, or a broken transfer coding
    TimedOut,      // the whole exchange took longer than its time limit
    Proxy,
    NetworkUnavailable,
    Other,
};

std::u16string_view TransferFailureText(TransferFailure failure);

// The status line after the server answered with `status`, not 200.
std::u16string StatusFailureText(int status);
// The status line after an answer too long to be a version file.
inline constexpr std::u16string_view kReplyNotUnderstood =
    u"لم يُفهم رد خادم التحديثات: الرد أطول من ملف الإصدار";
// The status line after the user cancelled a check.
inline constexpr std::u16string_view kCheckCancelled = u"أُلغي تحري وجود التحديثات";

// A dotted version as a number: full stops removed, then the leading decimal integer
// (optional white space and sign first), 0 when there are no digits. So "2.10.0.0" is
// 21000 and "3.0" is 30.
std::int64_t VersionNumber(std::u16string_view version);

// True when `newestLine` (line 1 of the response, blanks around it allowed) names a
// higher version than `ownVersion` (the text the dialog shows as ours).
bool IsUpdateAvailable(std::u16string_view newestLine, std::u16string_view ownVersion);

}  // namespace tazu
