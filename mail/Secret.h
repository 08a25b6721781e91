#pragma once

#include <algorithm>
#include <string>
#include <utility>

namespace kestrel {

// Overwrites a password's bytes before the string lets go of them.
inline void Wipe(std::string& secret) {
    std::fill(secret.begin(), secret.end(), '\0');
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
