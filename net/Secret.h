#pragma once

#include <QByteArray>

#include <cstddef>
#include <string>
#include <utility>

namespace kestrel {

// Overwrites bytes that held a password or a line that carried one. The stores go through a
// volatile pointer so that a compiler cannot drop them as dead, which it may do with a plain
// fill of memory about to be freed or left behind.
inline void WipeBytes(void* data, std::size_t size) {
    volatile auto* byte = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) byte[i] = 0;
}

// A fixed field (a record's password), whole.
template <std::size_t N>
void Wipe(char (&field)[N]) {
    WipeBytes(field, N);
}

// A string's bytes go before the string lets go of them.
inline void Wipe(std::string& secret) {
    WipeBytes(secret.data(), secret.size());
    secret.clear();
}

inline void Wipe(QByteArray& secret) {
    if (!secret.isEmpty()) WipeBytes(secret.data(), static_cast<std::size_t>(secret.size()));
    secret.clear();
}

// The password a check carries to its thread; wiped with every copy that goes.
struct Secret {
    std::string text;
    explicit Secret(std::string t) : text(std::move(t)) {}
    Secret(const Secret&) = default;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { Wipe(text); }
};

}  // namespace kestrel
