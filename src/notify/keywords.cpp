#include "notify/keywords.h"

#include <utility>

#include "core/kanji.h"

namespace {

// boundary[i]: a character starts at byte i (i == text.size() included). A
// lead byte without a trail byte after it stands alone, so that a broken
// pair does not swallow the ASCII character behind it.
std::vector<bool> CharacterStarts(std::string_view text) {
    std::vector<bool> starts(text.size() + 1, false);
    size_t i = 0;
    while (i < text.size()) {
        starts[i] = true;
        const bool pair = IsSjisLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() &&
                          IsSjisTrail(static_cast<unsigned char>(text[i + 1]));
        i += pair ? 2 : 1;
    }
    starts[text.size()] = true;
    return starts;
}

}  // namespace

KeywordList::KeywordList(Files& files, std::string path, ErrorReporter report)
    : file_(files, std::move(path), std::move(report)) {}

void KeywordList::LoadKeywordList() {
    keywords_.clear();
    changed_ = false;
    const std::string bytes = file_.Read();
    for (std::string_view line : SplitLines(bytes)) keywords_.emplace_back(line);
}

bool KeywordList::SaveKeywordList() {
    // A file read only in part still holds keywords this run never saw.
    if (!file_.MayWrite(changed_)) return true;
    std::string out;
    for (const std::string& keyword : keywords_) AppendLine(out, keyword);
    if (!file_.Write(out)) return false;
    changed_ = false;
    return true;
}

void KeywordList::ReplaceKeywords(std::vector<std::string> keywords) {
    std::erase_if(keywords, [](const std::string& k) { return k.empty(); });
    if (keywords != keywords_) changed_ = true;
    keywords_ = std::move(keywords);
}

std::optional<KeywordMatch> KeywordList::FindKeyword(std::string_view text, size_t from) const {
    if (from >= text.size()) return std::nullopt;
    const std::vector<bool> starts = CharacterStarts(text);
    std::optional<KeywordMatch> best;
    for (const std::string& keyword : keywords_) {
        // An empty keyword would match at once with length 0 and end the
        // highlighting of the whole line.
        if (keyword.empty()) continue;
        for (size_t pos = text.find(keyword, from); pos != std::string_view::npos;
             pos = text.find(keyword, pos + 1)) {
            if (best && pos > best->position) break;
            if (!starts[pos] || !starts[pos + keyword.size()]) continue;
            if (!best || pos < best->position || keyword.size() > best->length)
                best = KeywordMatch{pos, keyword.size()};
            break;
        }
    }
    return best;
}

std::vector<KeywordMatch> KeywordList::MarkKeywords(std::string_view text) const {
    std::vector<KeywordMatch> marks;
    size_t from = 0;
    while (auto match = FindKeyword(text, from)) {
        marks.push_back(*match);
        from = match->position + match->length;
    }
    return marks;
}

bool SaveKeywordOptions(KeywordList& keywords, SettingsStore& settingsStore,
                        const AppSettings& settings) {
    const bool listSaved = keywords.SaveKeywordList();
    const bool optionsSaved = settingsStore.SaveKeywordOptions(settings);
    return listSaved && optionsSaved;
}

void AddHighlightedLine(const KeywordList& keywords, std::string_view text,
                        const std::function<void(const std::vector<KeywordMatch>& marks)>& addLine,
                        KeywordLineListener* listener) {
    const std::vector<KeywordMatch> marks = keywords.MarkKeywords(text);
    if (addLine) addLine(marks);
    if (!marks.empty() && listener) listener->OnKeywordLine();
}
