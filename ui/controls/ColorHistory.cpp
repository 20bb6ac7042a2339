/*
 * Keeps a list of exactly kSize colours, which At() and the loops rely on. Only Push() sets the
 * changed mark, and Save() clears it, so a second save in a row writes nothing.
 */
#include "ui/controls/ColorHistory.h"

#include <QCoreApplication>
#include <QSettings>

namespace pigmora {
namespace {
const char kGroup[] = "ColorHistory";
}

ColorHistory::ColorHistory() : colors_(kSize) {}

void ColorHistory::Load() {
    QSettings settings;
    settings.beginGroup(kGroup);
    for (int i = 0; i < kSize; ++i)
        colors_[i].FromString(settings.value(QString::number(i), QString()).toString());
    settings.endGroup();
}

void ColorHistory::Save() {
    if (!changed_ || !QCoreApplication::instance())
        return;
    changed_ = false;
    QSettings settings;
    settings.beginGroup(kGroup);
    for (int i = 0; i < kSize; ++i)
        settings.setValue(QString::number(i), colors_[i].ToString());
    settings.endGroup();
}

void ColorHistory::Push(const KVColor& color) {
    colors_.prepend(color);
    // Prepending made seven entries; this drops the oldest.
    colors_.resize(kSize);
    changed_ = true;
}

}  // namespace pigmora
