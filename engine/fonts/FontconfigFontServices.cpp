/*
 * Lists the installed families that cover Arabic, picks the default one, and turns a face name and
 * cell height into a font by asking fontconfig which file holds it. A face is looked up first
 * among the answers kept from earlier runs; on a miss the installed fonts are listed, the most
 * regular style is chosen and its file is read into memory. Queries to fontconfig run under the
 * shared configuration lock, which is also held while an answer is remembered, because that may
 * walk the configuration. The kept answers are loaded at their first use and written back when the
 * object holding them is destroyed.
 */
#include "FontconfigFontServices.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <sstream>
#include <tuple>

#include "Handles.h"
#include "MemoryFont.h"
#include "Utf8.h"

namespace tazu {

namespace {

using PatternPtr = Owned<FcPattern>;
using FontSetPtr = Owned<FcFontSet>;
using ObjectSetPtr = Owned<FcObjectSet>;
using ConfigPtr = Owned<FcConfig>;

// Takes the first family name only, though a font may carry several, for instance in other
// languages. A font without one gives an empty string, which the callers test for.
std::u16string PatternFamily(FcPattern* font) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch || family == nullptr) {
        return {};
    }
    return Utf8ToUtf16(reinterpret_cast<const char*>(family));
}

// Goes through every family name of the font, so that a face asked for by a secondary name is
// found too. SameFaceName folds only the letters A to Z.
bool PatternHasFamily(FcPattern* font, std::u16string_view face) {
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        if (SameFaceName(Utf8ToUtf16(reinterpret_cast<const char*>(family)), face)) {
            return true;
        }
    }
    return false;
}

// The fallback also covers a value of another type, such as the weight range of a variable font:
// FcPatternGetInteger then reports a mismatch, not a number.
int PatternInteger(FcPattern* font, const char* object, int fallback) {
    int value = fallback;
    if (FcPatternGetInteger(font, object, 0, &value) != FcResultMatch) {
        return fallback;
    }
    return value;
}

// ---- what earlier runs resolved ----------------------------------------------------------

// The environment fontconfig reads its configuration and the default language from.
constexpr const char* kFontconfigEnvironment[] = {"FONTCONFIG_FILE",
                                                  "FONTCONFIG_PATH",
                                                  "FONTCONFIG_SYSROOT",
                                                  "FC_LANG",
                                                  "HOME",
                                                  "XDG_CONFIG_HOME",
                                                  "XDG_DATA_HOME",
                                                  "XDG_CACHE_HOME",
                                                  "LANGUAGE",
                                                  "LC_ALL",
                                                  "LC_CTYPE",
                                                  "LC_MESSAGES",
                                                  "LANG"};

// A file's or folder's modification time, size and inode; "-" where there is none.
std::string FileState(const std::string& path, std::time_t* modified = nullptr) {
    struct stat status {};
    // Any failure of stat reads as "-", so a path that does not exist can be recorded too, and
    // creating it later makes its line differ. `modified` is left as the caller set it.
    if (stat(path.c_str(), &status) != 0) {
        return "-";
    }
    if (modified != nullptr) {
        *modified = status.st_mtim.tv_sec;
    }
    // Compared only as text, so the nanoseconds need no padding: 1700 s and 5 ns, 120 bytes, inode
    // 42 give "1700.5 120 42". It holds no tab, which lets StillHolds find where the path begins.
    return std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec) +
           " " + std::to_string(status.st_size) + " " + std::to_string(status.st_ino);
}

// Tabs separate the fields of the kept file and newlines its lines; a name holding either would be
// read back as something else.
bool Storable(std::string_view text) {
    return text.find_first_of("\t\n") == std::string_view::npos;
}

// Takes over the list and frees it with FcStrListDone; a null list adds nothing.
void AddPaths(FcStrList* list, std::set<std::string>& paths) {
    for (FcChar8* path = nullptr; list != nullptr && (path = FcStrListNext(list)) != nullptr;) {
        paths.insert(reinterpret_cast<const char*>(path));
    }
    if (list != nullptr) {
        FcStrListDone(list);
    }
}

// What fontconfig's current configuration was loaded from, one line each: its version, the
// environment it reads, and the state of every configuration file and font folder it loaded
// (with the folders of the files) and of the user's configuration files and font folders
// that may yet be made. Empty when some of it cannot be written down.
std::vector<std::string> FontconfigState(std::time_t* newest) {
    // A set, so that the lines come out in the same order on every run: Current compares them as a
    // whole list, order included.
    std::set<std::string> paths;
    // A null configuration stands for fontconfig's current one, which this loads if nothing has
    // done so yet.
    AddPaths(FcConfigGetConfigFiles(nullptr), paths);
    // Walks a copy, since the body adds to the set. The folder is recorded because its
    // modification time changes when a file is added to it or removed, which the existing files
    // would not show.
    for (const std::string& file : std::set<std::string>(paths)) {
        paths.insert(std::filesystem::path(file).parent_path().string());
    }
    AddPaths(FcConfigGetConfigDirs(nullptr), paths);
    AddPaths(FcConfigGetFontDirs(nullptr), paths);
    const char* home = std::getenv("HOME");
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const std::string homeDir = home != nullptr ? home : "";
    // An empty variable counts as unset: with HOME at /home/u the folder is then /home/u/.config.
    const std::string config =
        configHome != nullptr && *configHome != '\0' ? configHome : homeDir + "/.config";
    const std::string data =
        dataHome != nullptr && *dataHome != '\0' ? dataHome : homeDir + "/.local/share";
    for (const std::string& path :
         {config + "/fontconfig", config + "/fontconfig/fonts.conf", config + "/fontconfig/conf.d",
          homeDir + "/.fonts.conf", homeDir + "/.fonts.conf.d", homeDir + "/.fonts",
          data + "/fonts"}) {
        // A path fontconfig has already reported is not recorded twice.
        paths.insert(path);
    }

    // The version of the library in use at run time, not that of the header compiled against.
    std::vector<std::string> lines{"version\t" + std::to_string(FcGetVersion())};
    for (const char* name : kFontconfigEnvironment) {
        const char* value = std::getenv(name);
        // A variable set to nothing is written with its equals sign and an unset one without, so
        // "LANG=" and "LANG" stay apart.
        lines.push_back(value != nullptr ? std::string("env\t") + name + "=" + value
                                         : std::string("env\t") + name);
    }
    *newest = 0;
    for (const std::string& path : paths) {
        std::time_t modified = 0;
        lines.push_back("stat\t" + FileState(path, &modified) + "\t" + path);
        *newest = std::max(*newest, modified);
    }
    // One newline in a path or a value gives up the whole state, and Current then keeps nothing.
    // Tabs do no harm here, because StillHolds takes the path or the value as all that follows its
    // separator.
    for (const std::string& line : lines) {
        if (line.find('\n') != std::string::npos) {
            return {};
        }
    }
    return lines;
}

// Whether a line of FontconfigState still holds.
bool StillHolds(const std::string& line) {
    // Splits at the first tab only; the rest is taken apart by kind. A line with an unknown kind
    // or no tab answers false, and Load then discards the whole file.
    const std::size_t tab = line.find('\t');
    const std::string_view kind = std::string_view(line).substr(0, tab);
    const std::string rest = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    if (kind == "version") {
        return rest == std::to_string(FcGetVersion());
    }
    if (kind == "env") {
        // The first equals sign ends the name, as the value may hold more of them. Without one,
        // the whole rest is the name of a variable that has to be unset still.
        const std::size_t equals = rest.find('=');
        const char* value = std::getenv(rest.substr(0, equals).c_str());
        return equals == std::string::npos ? value == nullptr
                                           : value != nullptr && rest.substr(equals + 1) == value;
    }
    if (kind == "stat") {
        const std::size_t second = rest.find('\t');
        return second != std::string::npos &&
               FileState(rest.substr(second + 1)) == rest.substr(0, second);
    }
    return false;
}

// The faces fontconfig resolved in earlier runs and the family it gave for Arabic, kept in
// a file with what they were resolved from (FontconfigState). They are believed only while
// every line of that still holds, which costs a few stat calls where loading fontconfig's
// configuration costs its parse; so the converter finds its font as fontconfig would
// without loading it.
class ResolvedFonts {
  public:
    explicit ResolvedFonts(std::string path) : path_(std::move(path)) {}
    ResolvedFonts(const ResolvedFonts&) = delete;
    ResolvedFonts& operator=(const ResolvedFonts&) = delete;
    // Runs without the mutex, as no other thread may still use an object being destroyed.
    ~ResolvedFonts() { Save(); }

    struct Face {
        std::string file;
        int index = 0;
    };

    std::optional<Face> FindFace(const std::string& face) {
        const std::lock_guard lock(mutex_);
        Load();
        const auto found = faces_.find(face);
        // Returns a copy, because another thread may change the map once the mutex is released.
        return found != faces_.end() ? std::optional<Face>(found->second) : std::nullopt;
    }

    std::optional<std::string> DefaultFamily() {
        const std::lock_guard lock(mutex_);
        Load();
        return defaultFamily_;
    }

    // What fontconfig has just resolved (it is loaded now).
    void RememberFace(const std::string& face, const std::string& file, int index) {
        const std::lock_guard lock(mutex_);
        // Current reads fontconfig's loaded configuration, so the caller must still hold the
        // configuration lock. That lock is taken before mutex_, an order to keep.
        if (Storable(face) && Storable(file) && Current()) {
            faces_[face] = {file, index};
            changed_ = true;
        }
    }

    void RememberDefaultFamily(const std::string& family) {
        const std::lock_guard lock(mutex_);
        if (Storable(family) && Current()) {
            defaultFamily_ = family;
            changed_ = true;
        }
    }

  private:
    // Called with mutex_ held. The file is read at most once per object, so what another run
    // writes later is not seen.
    void Load() {
        if (loaded_) {
            return;
        }
        // Set before reading, so that a missing or rejected file is not tried again; the members
        // then stay empty.
        loaded_ = true;
        std::ifstream in(path_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(std::move(line));
        }
        // The last line counts the others: a file cut short is not read.
        if (lines.empty() || lines.back() != "end\t" + std::to_string(lines.size() - 1)) {
            return;
        }
        // The count line has to go, since the loop below would take it for a state line that no
        // longer holds.
        lines.pop_back();
        // Gathered in locals and moved to the members only after the last line has passed, so an
        // early return leaves nothing half loaded.
        std::vector<std::string> state;
        std::map<std::string, Face> faces;
        std::optional<std::string> family;
        for (const std::string& line : lines) {
            if (line.starts_with("face\t")) {
                std::istringstream fields(line.substr(5));
                std::string index;
                std::string face;
                std::string file;
                // Fields come as index, face, file: "face\t2\tKufi\t/f/a.ttc" is face 2 of that
                // file. MakeNewFont masks the index to 16 bits, so it has at most five digits
                // (65535); the same limit keeps std::stoi from overflowing.
                if (!std::getline(fields, index, '\t') || !std::getline(fields, face, '\t') ||
                    !std::getline(fields, file) || index.empty() ||
                    index.find_first_not_of("0123456789") != std::string::npos ||
                    index.size() > 5) {
                    return;
                }
                faces[face] = {file, std::stoi(index)};
            } else if (line.starts_with("default\t")) {
                family = line.substr(8);
            } else if (StillHolds(line)) {
                state.push_back(line);
            } else {
                return;  // the configuration, the fonts or the environment changed
            }
        }
        state_ = std::move(state);
        faces_ = std::move(faces);
        defaultFamily_ = std::move(family);
    }

    // Whether what is kept was resolved from the configuration fontconfig has now loaded;
    // what was kept from another is let go.
    bool Current() {
        // Loaded first, so that state_ holds the file's lines for the comparison below.
        Load();
        // Taken once for the life of the object, at the first face or family remembered; later
        // calls only test whether state_ is empty.
        if (!stateTaken_) {
            stateTaken_ = true;
            std::time_t newest = 0;
            std::vector<std::string> state = FontconfigState(&newest);
            // A file changed within the last seconds may change again with the same time.
            if (state.empty() || newest + 2 >= std::time(nullptr)) {
                // With a newest time of 1000 the state is dropped at 1002 and accepted from 1003
                // on. An empty state makes Current answer false for the rest of the run, and
                // nothing is saved.
                state.clear();
            }
            // Load only checked that the recorded lines still hold; the loaded configuration may
            // also name files or folders that were not recorded.
            if (state != state_) {
                faces_.clear();
                defaultFamily_.reset();
                // Without a state to write, changed_ stays false and the file of the earlier run
                // is left as it is.
                changed_ = !state.empty();
            }
            state_ = std::move(state);
        }
        return !state_.empty();
    }

    void Save() {
        // Failures from here on are silent: without the file, a later run just asks fontconfig
        // again.
        if (!changed_ || state_.empty() || path_.empty()) {
            return;
        }
        std::string text;
        for (const std::string& line : state_) {
            text += line + "\n";
        }
        for (const auto& [face, found] : faces_) {
            // The same field order as Load reads; the file comes last, where it runs to the end of
            // the line.
            text += "face\t" + std::to_string(found.index) + "\t" + face + "\t" + found.file + "\n";
        }
        if (defaultFamily_) {
            text += "default\t" + *defaultFamily_ + "\n";
        }
        // Has to match the lines Load finds before the last one: 20 state lines, 2 faces and a
        // default family give "end\t23".
        const std::size_t count = state_.size() + faces_.size() + (defaultFamily_ ? 1 : 0);
        text += "end\t" + std::to_string(count) + "\n";
        std::error_code error;
        // The error is not looked at: if the folder could not be made, opening the file below
        // fails and is handled there.
        std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), error);
        // Written beside it and renamed over it, so that a run reading it meanwhile reads
        // the old file or the new one, whole.
        const std::string temporary = path_ + "." + std::to_string(getpid()) + ".new";
        {
            // The process id in the name keeps two runs that end at the same moment from writing
            // into one temporary file.
            std::ofstream out(temporary, std::ios::trunc);
            out << text;
            // Closed before the test, because buffered text may reach the disk only now and a full
            // disk shows only then.
            out.close();
            if (!out) {
                std::remove(temporary.c_str());
                return;
            }
        }
        if (std::rename(temporary.c_str(), path_.c_str()) != 0) {
            std::remove(temporary.c_str());
        }
    }

    std::string path_;
    std::mutex mutex_;
    bool loaded_ = false;
    bool stateTaken_ = false;  // state_ taken from the loaded fontconfig
    bool changed_ = false;
    // In the order of FontconfigState; read from the file at first, replaced by Current. Empty
    // means nothing may be saved.
    std::vector<std::string> state_;
    // Keyed by the UTF-8 name exactly as asked for, so two spellings of one face have an entry
    // each.
    std::map<std::string, Face> faces_;
    std::optional<std::string> defaultFamily_;
};

class FontconfigFontServices final : public FontServices {
  public:
    explicit FontconfigFontServices(ConfigPtr config, std::string resolvedFile = {},
                                    bool keepsLastFont = false)
        : config_(std::move(config)), keepsLastFont_(keepsLastFont) {
        // Without a file name resolved_ stays null, and each lookup goes straight to fontconfig.
        if (!resolvedFile.empty()) {
            resolved_ = std::make_unique<ResolvedFonts>(std::move(resolvedFile));
        }
    }

    std::vector<FontFamily> ArabicFamilies() override {
        std::shared_lock lock(FontconfigConfigurationLock());
        PatternPtr pattern(FcPatternCreate());
        FcLangSet* arabic = FcLangSetCreate();
        FcLangSetAdd(arabic, reinterpret_cast<const FcChar8*>("ar"));
        FcPatternAddLangSet(pattern.get(), FC_LANG, arabic);
        // The pattern holds its own copy of the language set, so this one is freed here.
        FcLangSetDestroy(arabic);
        // These are the properties the listed fonts carry. Fonts alike in all of them are merged,
        // so the files of one family do not each give an entry.
        ObjectSetPtr objects(FcObjectSetBuild(FC_FAMILY, FC_FONTFORMAT, nullptr));
        FontSetPtr fonts(FcFontList(config_.get(), pattern.get(), objects.get()));

        std::vector<FontFamily> families;
        for (int i = 0; fonts && i < fonts->nfont; ++i) {
            FcPattern* font = fonts->fonts[i];
            // Type 0 stands unless the format below is TrueType; an OpenType font with CFF
            // outlines, for instance, keeps 0.
            FontFamily family{PatternFamily(font), 0};
            if (family.face.empty()) {
                continue;
            }
            FcChar8* format = nullptr;
            if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
                std::string_view(reinterpret_cast<const char*>(format)) == "TrueType") {
                family.fontType = kTrueTypeFontType;
            }
            families.push_back(std::move(family));
        }
        // FaceNameLess ignores the case of A to Z first and breaks ties by the exact text.
        // Identical names therefore end up side by side, as std::unique needs, while "amiri" and
        // "Amiri" are neighbours that both stay.
        std::sort(families.begin(), families.end(), [](const FontFamily& a, const FontFamily& b) {
            if (a.face != b.face) {
                return FaceNameLess(a.face, b.face);
            }
            return a.fontType > b.fontType;  // a TrueType member first, so it is the one kept
        });
        families.erase(
            std::unique(families.begin(), families.end(),
                        [](const FontFamily& a, const FontFamily& b) { return a.face == b.face; }),
            families.end());
        return families;
    }

    FontResult MakeFont(std::u16string_view face, int cellHeight, FontQuality quality) override {
        if (!keepsLastFont_) {
            return MakeNewFont(face, cellHeight, quality);
        }
        // A failed result has no font and is made anew at the next call. Quality is not compared,
        // as MakeNewFont does not use it.
        if (!lastFont_.font || lastFace_ != face || lastCellHeight_ != cellHeight) {
            lastFont_ = MakeNewFont(face, cellHeight, quality);
            lastFace_ = face;
            lastCellHeight_ = cellHeight;
        }
        return lastFont_;
    }

    // Tries the kept answer first, then fontconfig; both ways end in ReadFontFile and
    // MakeFontFromData.
    FontResult MakeNewFont(std::u16string_view face, int cellHeight, FontQuality) {
        if (face.empty()) {
            return {nullptr, ErrorMessage(MessageId::NoFontFace)};
        }
        if (cellHeight <= 0) {
            return {nullptr, ErrorMessage(MessageId::InvalidFontSize)};
        }
        const std::string faceUtf8 = Utf16ToUtf8(face);
        if (resolved_) {
            if (const std::optional<ResolvedFonts::Face> found = resolved_->FindFace(faceUtf8)) {
                FontDataResult read = ReadFontFile(found->file);
                // A kept file that can no longer be read falls through to fontconfig, whose answer
                // may replace the entry. One that reads but gives no font returns that error at
                // once.
                if (read.data) {
                    return MakeFontFromData(std::move(read.data),
                                            static_cast<unsigned>(found->index),
                                            std::u16string(face), cellHeight, found->file);
                }
            }
        }
        std::shared_lock lock(FontconfigConfigurationLock());
        PatternPtr pattern(FcPatternCreate());
        FcPatternAddString(pattern.get(), FC_FAMILY,
                           reinterpret_cast<const FcChar8*>(faceUtf8.c_str()));
        ObjectSetPtr objects(
            FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr));
        // Listing gives only installed fonts that fit the pattern, where FcFontMatch would put the
        // closest other font in place of a missing one. That is what lets a missing face be
        // reported below.
        FontSetPtr fonts(FcFontList(config_.get(), pattern.get(), objects.get()));

        // The regular style: upright first, then normal width, then normal weight.
        FcPattern* best = nullptr;
        std::tuple<bool, int, int, std::string> bestKey;
        for (int i = 0; fonts && i < fonts->nfont; ++i) {
            FcPattern* font = fonts->fonts[i];
            FcChar8* file = nullptr;
            if (!PatternHasFamily(font, face) ||
                FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) {
                continue;
            }
            // Tuples compare from left to right and false sorts before true, so an upright bold
            // font (false, 0, 120) beats an italic regular one (true, 0, 0). The file path comes
            // last, so that equal styles do not depend on the order of the list.
            std::tuple key{
                PatternInteger(font, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN,
                std::abs(PatternInteger(font, FC_WIDTH, FC_WIDTH_NORMAL) - FC_WIDTH_NORMAL),
                std::abs(PatternInteger(font, FC_WEIGHT, FC_WEIGHT_REGULAR) - FC_WEIGHT_REGULAR),
                std::string(reinterpret_cast<const char*>(file))};
            if (best == nullptr || key < bestKey) {
                best = font;
                bestKey = std::move(key);
            }
        }
        if (best == nullptr) {
            return {nullptr, ErrorMessage(MessageId::FontNotInstalled, {std::u16string(face)})};
        }

        // Refers to the copy of the path in bestKey, so it outlives the font set released below.
        const std::string& path = std::get<3>(bestKey);
        // The low 16 bits number the face in its file; the bits above select a named instance of a
        // variable font. 0x20001 gives face 1. It must be read before the reset, as `best` points
        // into the set.
        const int index = PatternInteger(best, FC_INDEX, 0) & 0xFFFF;
        fonts.reset();
        if (resolved_) {
            // Done before the unlock, because it may read the whole configuration, which must not
            // change meanwhile.
            resolved_->RememberFace(faceUtf8, path, index);
        }
        // Reading the file needs nothing more from fontconfig, so whoever waits to change the
        // configuration is not held up by the disk.
        lock.unlock();
        // Read whole rather than mapped: a font file rewritten or cut short while the program
        // runs must not change or break a font made from it.
        FontDataResult read = ReadFontFile(path);
        if (!read.data) {
            return {nullptr, ErrorMessage(MessageId::FontFileUnreadableAt,
                                          {std::u16string(face), Utf8ToUtf16(path)})};
        }
        return MakeFontFromData(std::move(read.data), static_cast<unsigned>(index),
                                std::u16string(face), cellHeight, path);
    }

    std::optional<std::u16string> DefaultArabicFamily() override {
        if (resolved_) {
            if (const std::optional<std::string> family = resolved_->DefaultFamily()) {
                return Utf8ToUtf16(*family);
            }
        }
        const std::shared_lock lock(FontconfigConfigurationLock());
        PatternPtr pattern(FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=ar")));
        if (!pattern) {
            return std::nullopt;
        }
        // FcFontMatch expects both substitutions first: the rules of the configuration, then the
        // defaults for what is still unset.
        FcConfigSubstitute(config_.get(), pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        PatternPtr match(FcFontMatch(config_.get(), pattern.get(), &result));
        FcLangSet* langs = nullptr;
        // The match is the closest font there is, even when none covers Arabic, hence the test of
        // its languages. `langs` belongs to the match and is not freed.
        if (!match || FcPatternGetLangSet(match.get(), FC_LANG, 0, &langs) != FcResultMatch ||
            FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ar")) != FcLangEqual) {
            return std::nullopt;
        }
        std::u16string family = PatternFamily(match.get());
        if (family.empty()) {
            return std::nullopt;
        }
        // Only a family that was found is kept; after a nullopt, the next call or run asks
        // fontconfig again.
        if (resolved_) {
            resolved_->RememberDefaultFamily(Utf16ToUtf8(family));
        }
        return family;
    }

  private:
    ConfigPtr config_;                         // null: fontconfig's current configuration
    std::unique_ptr<ResolvedFonts> resolved_;  // with the current configuration only
    // The font made last, given again for the same face and size: a program that ends
    // after a few conversions checks its font first, then lays out in it.
    bool keepsLastFont_ = false;
    FontResult lastFont_;
    // This and the height below mean something only while lastFont_ holds a font.
    std::u16string lastFace_;
    int lastCellHeight_ = 0;
};

}  // namespace

std::unique_ptr<FontServices> MakeFontconfigFontServices() {
    return std::make_unique<FontconfigFontServices>(nullptr);
}

std::unique_ptr<FontServices> MakeFontconfigFontServicesKeepingResolved(std::string file) {
    // The last font is kept even when `file` is empty and no answers are stored.
    return std::make_unique<FontconfigFontServices>(nullptr, std::move(file), true);
}

// Relative values are passed over, as the XDG convention wants, so the file does not depend on the
// working folder: a cache variable of "tmp" falls back to HOME.
std::string ResolvedFontsFile() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && *cache == '/') {
        return std::string(cache) + "/tazu/resolved-fonts";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home == '/') {
        return std::string(home) + "/.cache/tazu/resolved-fonts";
    }
    return {};
}

std::unique_ptr<FontServices> MakeFontconfigFontServices(
    const std::vector<std::string>& directories) {
    // Starts out with no fonts and no rules, so the installed fonts stay out of the results.
    ConfigPtr config(FcConfigCreate());
    for (const std::string& directory : directories) {
        FcConfigAppFontAddDir(config.get(), reinterpret_cast<const FcChar8*>(directory.c_str()));
    }
    // No file of kept answers here: FontconfigState describes the current configuration, not this
    // one.
    return std::make_unique<FontconfigFontServices>(std::move(config));
}

std::shared_mutex& FontconfigConfigurationLock() {
    // One lock for the whole program, made at the first call, so code that runs before main may
    // use it too.
    static std::shared_mutex lock;
    return lock;
}

std::unique_ptr<FontServices> MakeSystemFontServices() {
    return MakeFontconfigFontServices();
}

}  // namespace tazu
