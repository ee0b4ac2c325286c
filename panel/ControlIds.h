// The numbers of the conversion panel's controls. Option logic, presets, the history and
// the GUI tests address controls by these numbers.
#pragma once

namespace tazu::ctl {

inline constexpr int OriginalText = 1000;
inline constexpr int ConvertedText = 1001;
inline constexpr int ConvertButton = 1002;
inline constexpr int HistoryList = 1003;
inline constexpr int EnglishDigits = 1004;
inline constexpr int ContextDigits = 1005;
inline constexpr int ArabicDigits = 1006;
inline constexpr int FontBox = 1007;
inline constexpr int SizeBox = 1008;
inline constexpr int CopyButton = 1009;
inline constexpr int AddButton = 1010;
inline constexpr int AutoCopy = 1011;
inline constexpr int AutoConvert = 1012;
inline constexpr int RedoButton = 1013;
inline constexpr int DeleteButton = 1014;
inline constexpr int EscapeFor3dsMax = 1015;
inline constexpr int ReverseLetters = 1016;
inline constexpr int ReverseWords = 1017;
inline constexpr int Justify = 1018;
inline constexpr int JustifyWidth = 1019;
inline constexpr int PreserveSpaces = 1020;
inline constexpr int KeepJoinedLetters = 1021;
inline constexpr int LogicalEmbedding = 1022;
inline constexpr int VisualEmbedding = 1023;
inline constexpr int JoinFirstToPrevious = 1024;
inline constexpr int JoinLastToNext = 1025;
inline constexpr int IgnoreRightLeftOrder = 1026;
inline constexpr int KeepBracketDirection = 1027;
inline constexpr int IgnoreSymbolOrder = 1028;
inline constexpr int IgnoreDigitOrder = 1029;
inline constexpr int TabWidth = 1030;
inline constexpr int TableOnly = 1031;
inline constexpr int PresetBox = 1032;
inline constexpr int TableThenLayout = 1033;
inline constexpr int EscapeForAutoCad = 1034;
inline constexpr int LayoutThenTable = 1035;
inline constexpr int PartialLetterReversal = 1036;
inline constexpr int WarningLine = 1037;
inline constexpr int BidiVisualOrder = 1038;
inline constexpr int SpacingHarakat = 1039;
inline constexpr int EscapeLineFeed = 1040;
inline constexpr int RestoreButton = 1050;

}  // namespace tazu::ctl
