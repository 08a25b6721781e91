// NNTP replies: the greeting (200 or 201), what a GROUP reply says, the numbers of the
// watch list, and the GROUP line built from a name the list holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "news/NntpReply.h"
#include "tests/fuzz/FuzzCheck.h"

using namespace kestrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const bool ready = nntp::IsReady(input);
    // A reader server greets with 200, a read-only one with 201; the check takes both.
    FUZZ_CHECK(!ready || input.substr(0, 3) == "200" || input.substr(0, 3) == "201");
    using Kind = nntp::GroupReply::Kind;
    const auto group = nntp::ReadGroupReply(input, "fj.a");
    if (group.kind == Kind::Range) {
        FUZZ_CHECK(input.substr(0, 3) == "211");
        FUZZ_CHECK(group.count >= 0 && group.low >= 0 && group.high >= 0);
    } else {
        FUZZ_CHECK(group.count == 0 && group.low == 0 && group.high == 0);
    }
    FUZZ_CHECK(group.kind != Kind::Refused || input[0] == '4' || input[0] == '5');
    // Only a 211 with articles past the last one seen brings news.
    FUZZ_CHECK(!nntp::HasNewArticles(group, 0) || (group.count > 0 && group.high > 0));
    if (const auto number = nntp::ParseNumber(input); number && input.find(':') == 0) {
        FUZZ_CHECK(*number == 0);
    }

    std::string command = "untouched";
    if (nntp::BuildGroupCommand(input, command)) {
        FUZZ_CHECK(command == "group " + std::string(input) + "\r\n");
        FUZZ_CHECK(command.find_first_of(std::string_view("\r\n\0", 3)) == command.size() - 2);
    } else {
        FUZZ_CHECK(command == "untouched");
    }
    return 0;
}
