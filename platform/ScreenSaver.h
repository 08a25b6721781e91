#pragma once

#include <functional>

namespace kestrel {

// The desktop's screen saver as the presence watch sees it. Both calls return at once: the
// answer of IsActive may be up to one poll old, which the 20-second switch to away does not
// notice, and Close is fire-and-forget.
//
// A saver that announces its own changes needs no poll: it calls the change handler whenever
// IsActive or NeedsPoll may answer differently, and the watch looks then.
class ScreenSaver {
public:
    virtual ~ScreenSaver() = default;
    // Whether a screen saver runs, as last learnt; a polled saver asks again in the
    // background.
    virtual bool IsActive() = 0;
    // End a running screen saver; nothing when none is known.
    virtual void Close() = 0;
    // Whether changes are learnt only by asking again and again.
    virtual bool NeedsPoll() const { return true; }
    // Who to tell of a change; one handler, replaced by the next.
    virtual void OnChange(std::function<void()> handler) { (void)handler; }
};

}  // namespace kestrel
