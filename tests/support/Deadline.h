#pragma once

#include <chrono>
#include <cstdlib>

// How many times longer than a plain optimised build this build runs: the build sets it
// (sanitizers slow everything several times), and KESTREL_TEST_TIME_SCALE in the environment
// may raise it further for a machine that is busy with other work.
#ifndef KESTREL_TEST_TIME_SCALE
#define KESTREL_TEST_TIME_SCALE 1
#endif

namespace kestrel::test {

// The one factor every deadline of the tests is multiplied by. Deadlines are there so that a
// broken program fails instead of hanging; they are never speed goals (those live in bench/).
inline int TimeScale() {
    static const int scale = [] {
        int s = KESTREL_TEST_TIME_SCALE;
        if (const char* env = std::getenv("KESTREL_TEST_TIME_SCALE")) {
            const int asked = std::atoi(env);
            if (asked > s) s = asked;
        }
        return s < 1 ? 1 : s;
    }();
    return scale;
}

// A deadline of ms milliseconds on a plain build, scaled for this one.
inline int Deadline(int ms) {
    return ms * TimeScale();
}
inline std::chrono::milliseconds DeadlineMs(int ms) {
    return std::chrono::milliseconds(Deadline(ms));
}

}  // namespace kestrel::test
