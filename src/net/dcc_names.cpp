#include "net/dcc_names.h"

#include "core/kanji.h"
#include "core/text.h"
#include "core/url.h"

#include <vector>

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\' || c == ':';
}

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// Calls f(position) for every single-byte character of a Shift-JIS text;
// both bytes of a valid double-byte pair are skipped. A lead byte without a
// valid second byte counts as a single byte of its own.
template <typename F>
void ForEachSingleByte(std::string_view text, F f) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (IsSjisLead(c) && i + 1 < text.size() &&
            IsSjisTrail(static_cast<unsigned char>(text[i + 1]))) {
            ++i;
            continue;
        }
        f(i);
    }
}

bool EndsWithSeparator(std::string_view path) {
    bool ends = false;
    ForEachSingleByte(path, [&](size_t i) { ends = i + 1 == path.size() && IsSeparator(path[i]); });
    return ends;
}

}  // namespace

std::string_view LastPathPart(std::string_view path) {
    size_t start = 0;
    ForEachSingleByte(path, [&](size_t i) {
        if (IsSeparator(path[i])) start = i + 1;
    });
    return path.substr(start);
}

std::string FitFileName(std::string_view name, size_t maxBytes, const NativeNameLength& length) {
    const auto measure = [&](std::string_view text) {
        return length ? length(text) : text.size();
    };
    if (measure(name) <= maxBytes) return std::string(name);
    size_t dot = name.rfind('.');
    if (dot == 0 || dot == std::string_view::npos) dot = name.size();
    std::string_view stem = name.substr(0, dot);
    std::string_view extension = name.substr(dot);
    if (measure(extension) >= maxBytes) {
        stem = name;
        extension = {};
    }
    // The character boundaries of the stem, then the longest prefix that fits.
    std::vector<size_t> bounds;
    for (size_t i = 0; i < stem.size();) {
        const auto c = static_cast<unsigned char>(stem[i]);
        i += IsSjisLead(c) && i + 1 < stem.size() &&
                     IsSjisTrail(static_cast<unsigned char>(stem[i + 1]))
                 ? 2
                 : 1;
        bounds.push_back(i);
    }
    std::string best(extension);
    for (auto it = bounds.rbegin(); it != bounds.rend(); ++it) {
        std::string candidate = Concat({stem.substr(0, *it), extension});
        if (measure(candidate) <= maxBytes) {
            best = std::move(candidate);
            break;
        }
    }
    if (best.empty() || best.front() == '.' || measure(best) > maxBytes)
        return std::string(kFallbackDccFileName);
    return best;
}

std::string SafeReceivedFileName(std::string_view offered, const NativeNameLength& length) {
    // Control bytes go before the cut: taking them out afterwards could join
    // a lone lead byte to what followed and so turn a 0x5C that was the second
    // byte of a character into a separator inside the name.
    std::string cleaned;
    for (char c : UrlDecode(offered))
        if (!IsControl(static_cast<unsigned char>(c))) cleaned += c;
    const std::string_view name = LastPathPart(cleaned);
    if (name.empty() || name == "." || name == "..") return std::string(kFallbackDccFileName);
    // A name longer than the file system takes could not be received at all.
    return FitFileName(name, kMaxProposedNameBytes, length);
}

std::string JoinDccPath(std::string_view folder, std::string_view name) {
    if (folder.empty() || EndsWithSeparator(folder)) return Concat({folder, name});
    return Concat({folder, "/", name});
}

std::optional<std::string> FreeFileName(std::string_view folder, std::string_view name,
                                        const PathExists& exists) {
    if (!exists(JoinDccPath(folder, name))) return std::string(name);
    size_t dot = name.rfind('.');
    if (dot == 0 || dot == std::string_view::npos) dot = name.size();
    const std::string_view stem = name.substr(0, dot);
    const std::string_view extension = name.substr(dot);
    for (int n = 1; n <= kMaxNumberedName; ++n) {
        const std::string number = std::to_string(n);
        std::string candidate = Concat({stem, " (", number, ")", extension});
        if (!exists(JoinDccPath(folder, candidate))) return candidate;
    }
    return std::nullopt;
}

std::string DccReceiveFolder(std::string_view directorySetting, bool seltrHomeSet,
                             std::string_view programFolder, std::string_view downloadFolder) {
    if (!directorySetting.empty()) return std::string(directorySetting);
    if (seltrHomeSet || downloadFolder.empty()) return std::string(programFolder);
    return std::string(downloadFolder);
}

std::optional<std::string> ProposedSaveAsPath(std::string_view folder, std::string_view offered,
                                              const PathExists& exists,
                                              const NativeNameLength& length) {
    const auto name = FreeFileName(folder, SafeReceivedFileName(offered, length), exists);
    if (!name) return std::nullopt;
    return JoinDccPath(folder, *name);
}
