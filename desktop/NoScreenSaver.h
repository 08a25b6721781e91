#pragma once

#include "platform/ScreenSaver.h"

namespace kestrel {

// Where the desktop offers no screen saver, none ever runs, there is none to end and
// nothing to watch.
class NoScreenSaver final : public ScreenSaver {
public:
    bool IsActive() override { return false; }
    void Close() override {}
    bool NeedsPoll() const override { return false; }
};

}  // namespace kestrel
