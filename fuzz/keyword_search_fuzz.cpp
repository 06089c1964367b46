// The keyword search, at each scan level the processor has, against the
// search as the rule states it: every character start from the start of
// the text, each keyword tried there, the longest at the earliest place.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plain_keyword_search.h"
#include "fake_stores.h"
#include "fuzz_check.h"
#include "notify/keywords.h"

namespace {

constexpr size_t kMaxKeywords = 48;


}  // namespace

// The input: keywords, each ending at a line end (LF), then the text. The first
// byte chooses where the search starts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> keywords;
    std::string file;
    for (size_t end; keywords.size() < kMaxKeywords && (end = rest.find('\n')) != rest.npos;) {
        keywords.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    const std::string_view text = rest;
    for (const std::string& k : keywords) file += k + "\r\n";
    const size_t from = data[0] % (text.size() + 1);

    // Read from a file, so that the keywords may hold a CR or be empty.
    MemoryFiles files;
    files.files["/seltra/keyword.txt"] = file;
    KeywordList list(files, "/seltra/keyword.txt", {});
    list.LoadKeywordList();
    FUZZ_CHECK(list.Keywords() == keywords);

    const std::optional<KeywordMatch> expected = PlainFind(keywords, text, from);
    std::vector<KeywordMatch> expectedMarks;
    for (size_t at = 0;;) {
        const auto m = PlainFind(keywords, text, at);
        if (!m) break;
        expectedMarks.push_back(*m);
        at = m->position + m->length;
    }
    for (int level = 0; level <= 2; ++level) {
        if (!list.UseScanLevel(level)) continue;
        FUZZ_CHECK(list.FindKeyword(text, from) == expected);
        FUZZ_CHECK(list.MarkKeywords(text) == expectedMarks);
    }
    return 0;
}
