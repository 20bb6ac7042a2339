// The product dialog's panels as data: per panel its rows in the order the controls appear.
// Texts are untranslated source texts of the "PigmoraDialog" context; list entries carry
// their values (a texture or medium code, or a small int). Slider ranges are inclusive.
#pragma once

#include <QList>

#include "filter/ParameterMap.h"

namespace pigmora {

enum class PanelControl { Slider, List, Rotation, Inclination, Color, Checkbox };

struct ListEntry {
    const char* text;
    int value;
};

struct PanelRow {
    ParameterKey key;
    PanelControl control;
    const char* label;
    const char* toolTip;
    int minimum = 0;
    int maximum = 100;
    QList<ListEntry> entries = {};
    // Shown while the preset group that holds the row is closed.
    bool alwaysVisible = false;
};

// The medium codes in the mode list's order, with their entry texts.
const QList<ListEntry>& ModeEntries();
// The "Background Layer" panel of a medium (stylize: its first panel).
const QList<PanelRow>& BackgroundRows(ParameterKey medium);
// Stylize's "Pen" preset group.
const QList<PanelRow>& StylizePenRows();
// A medium's layer-effect group: its preset group name and rows.
const char* LayerEffectGroupName(ParameterKey medium);
const QList<PanelRow>& LayerEffectRows(ParameterKey medium);
const QList<PanelRow>& ColorAdjustmentRows();
const QList<PanelRow>& ToneAdjustmentRows();
const QList<PanelRow>& CanvasRows();
// Its two dials sit side by side in one row.
const QList<PanelRow>& LightingRows();
const QList<PanelRow>& VignetteRows();
const QList<PanelRow>& DebugRows();

}  // namespace pigmora
