// Keeps reads of source pixels for display from nesting. The preview tiles and the navigator
// read the image pyramid from the GUI thread, and a paint can arrive while such a read is
// under way (a read may process events); the second read is then skipped instead of running
// inside the first. One process-wide counter, 0 when idle, touched on the GUI thread only.
#pragma once

namespace pigmora {

class PixelReadGuard {
public:
    // Raises the guard for this object's lifetime when it was down; Held() tells whether it
    // did. A guard found raised is left alone and lowered by its own holder.
    PixelReadGuard();
    ~PixelReadGuard();
    PixelReadGuard(const PixelReadGuard&) = delete;
    PixelReadGuard& operator=(const PixelReadGuard&) = delete;

    bool Held() const { return held_; }
    static bool IsRaised() { return counter_ != 0; }

private:
    bool held_ = false;
    static int counter_;
};

}  // namespace pigmora
