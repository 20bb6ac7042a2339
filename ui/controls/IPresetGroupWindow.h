// What a preset group needs to know of the window it sits in: whether the window is putting
// values back into the controls on its own (restoring an undo or redo step, or copying a
// loaded setting into them). Member changes that arrive then are echoes of the window's own
// values, not user edits, so they must not turn a named preset into a modified one. The filter
// window implements it; the controls never see the window itself. GUI thread only.
#pragma once

namespace pigmora {

class IPresetGroupWindow {
public:
    virtual ~IPresetGroupWindow() = default;
    virtual bool IsRestoringUndoStep() const = 0;
    virtual bool IsCopyingToControls() const = 0;
};

}  // namespace pigmora
