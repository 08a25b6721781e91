/*
 * Splits the watch list's bytes into lines, reads a group name and last article number from each
 * usable line, and builds the new bytes for the lines a check has read. ReadLine walks the content
 * by offset and returns views into it, so the content must outlive the Lines. Rewritten then pairs
 * those same lines with GroupEntry records and writes each line either unchanged or as
 * name:number.
 */
#include "news/WatchList.h"

#include <cstring>

#include "news/NewsCheckState.h"
#include "news/NntpReply.h"

namespace kestrel {

std::optional<WatchList::Line> WatchList::ReadLine(std::string_view content, std::size_t offset) {
    if (offset >= content.size()) return std::nullopt;
    Line line;
    line.offset = offset;
    const std::string_view rest = content.substr(offset);
    const std::size_t lf = rest.find('\n');
    // A last line with no LF keeps ended false and an empty end, so ParseLine rejects it.
    if (lf == std::string_view::npos) {
        line.text = rest;
        line.size = rest.size();
        return line;
    }
    // A '\r' belongs to the line end only directly before the LF: for "ab\r\n", lf is 3, text is
    // "ab", end is "\r\n" and size is 4.
    const std::size_t textSize = lf > 0 && rest[lf - 1] == '\r' ? lf - 1 : lf;
    line.text = rest.substr(0, textSize);
    line.end = rest.substr(textSize, lf + 1 - textSize);
    line.size = lf + 1;
    line.ended = true;
    return line;
}

std::optional<WatchList::Group> WatchList::ParseLine(const Line& line) {
    // The line end counts as one character, so the text must leave room for it.
    if (!line.ended || line.text.size() >= kLineLimit) return std::nullopt;
    std::string_view text = line.text;
    if (const std::size_t zero = text.find('\0'); zero != std::string_view::npos) {
        text = text.substr(0, zero);
    }
    const std::size_t colon = text.find(':');
    Group group;
    // With no colon, colon is npos and the whole text becomes the name.
    group.name = std::string(text.substr(0, colon));
    if (group.name.size() < 2 || group.name.size() > kMaxNameLength) return std::nullopt;
    if (colon != std::string_view::npos) {
        std::string_view number = text.substr(colon + 1);
        // For "misc.test:42:x" the number field is "42"; when ParseNumber yields nothing, last is
        // 0 and numberRead false.
        number = number.substr(0, number.find(':'));
        const auto last = nntp::ParseNumber(number);
        group.last = last.value_or(0);
        group.numberRead = last.has_value();
    }
    return group;
}

std::string WatchList::Rewritten(const Line* lines, const GroupEntry* entries, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        const Line& line = lines[i];
        const GroupEntry& entry = entries[i];
        // A name starting with a zero byte marks a line that was not asked, so it is copied byte
        // for byte.
        if (entry.name[0] == '\0') {
            out.append(line.text);
            out.append(line.end);
            continue;
        }
        // strnlen stops at the first zero byte or one byte short of the field.
        out.append(entry.name, strnlen(entry.name, sizeof entry.name - 1));
        out.push_back(':');
        out.append(std::to_string(entry.last));
        // Only a line with its line end is ever asked; the user's choice of LF or CR LF stays.
        out.append(line.end.empty() ? std::string_view("\r\n") : line.end);
    }
    return out;
}

}  // namespace kestrel
