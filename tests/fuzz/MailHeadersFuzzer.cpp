// Raw header bytes from a server to the texts a notice shows: any bytes decode without harm,
// every field is one line within its cap and stays as it is when made fit again, and what goes
// to the event log has no control byte left in it.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mail/MailHeaders.h"
#include "tests/fuzz/FuzzCheck.h"

using namespace kestrel;

namespace {

bool OneLine(const QString& text) {
    if (text.size() > kMaxShownField) return false;
    if (text.startsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(' '))) return false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) ||
            (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029 || c == 0x200e ||
            c == 0x200f || c == 0x061c) {
            return false;
        }
    }
    return OneLineText(text) == text;
}

void Check(std::string_view block) {
    const MailHeaders headers = DecodeMailHeaders(block);
    FUZZ_CHECK(OneLine(headers.sender));
    FUZZ_CHECK(OneLine(headers.subject));
    for (const char c : SubjectForLog(headers.subject)) {
        const auto byte = static_cast<unsigned char>(c);
        FUZZ_CHECK(byte >= 0x20 && byte != 0x7f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // As a whole header block, and as the value of each field, so that the field decoders see
    // the bytes however the lines fall.
    Check(input);
    std::string fields = "From: ";
    fields.append(input);
    fields += "\r\nSubject: ";
    fields.append(input);
    fields += "\r\nDate: ";
    fields.append(input);
    fields += "\r\n";
    Check(fields);
    return 0;
}
