// The six most recent colours picked with a colour control, entry 0 the newest, shared by
// every colour control of the process and kept in the preferences (group "ColorHistory",
// keys "0" to "5", each a KVColor text form). Loading and saving are explicit, so nothing is
// written from a static destructor after the application object is gone.
#pragma once

#include <QVector>

#include "image/KVColor.h"

namespace pigmora {

class ColorHistory {
public:
    static constexpr int kSize = 6;

    // Six default grey entries.
    ColorHistory();

    // Entries from the preferences; an absent or unreadable text keeps the default grey.
    void Load();
    // Writes the entries when a colour was pushed since they were loaded or saved, so that a
    // dialog the user leaves without picking a colour writes nothing. Needs the application
    // object (its organisation and application names).
    void Save();

    // Entries 0..4 move to 1..5 and the colour becomes entry 0; duplicates are kept.
    void Push(const KVColor& color);
    const KVColor& At(int index) const { return colors_.at(index); }

private:
    QVector<KVColor> colors_;
    bool changed_ = false;
};

}  // namespace pigmora
