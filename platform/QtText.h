#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

#include "res/Cp932.h"

namespace kestrel {

// Where Qt shows or edits text: CP932 bytes <-> QString. The only names for these crossings.

// CP932 bytes as Unicode; an invalid byte shows as U+FFFD.
inline QString FromCp932(std::string_view cp932) {
    return QString::fromStdString(cp932ToUtf8(cp932));
}
// Unicode as CP932; what CP932 lacks becomes '?' byte by byte.
inline std::string ToCp932(const QString& text) {
    return utf8ToCp932(text.toStdString());
}
// Unicode as CP932 where a person reads the result (the chat): a character CP932 lacks becomes
// "〓" whole, counted in replaced when given.
inline std::string ToCp932Marked(const QString& text, std::size_t* replaced = nullptr) {
    return utf8ToCp932Marked(text.toStdString(), replaced);
}

}  // namespace kestrel
