// The three mask layers: how many are active (0..3, layers 0..layerCount-1), which one is
// being edited (-1 when none), each layer's painted BrushMask and its effect parameters.
// Text form ('PBco'): "0" without an active layer, else layerCount, currentLayer and one record
// per active layer: the entry count M, then per entry in ascending key order the key (signed
// decimal), the number n of blank-separated parts of the value's text, and those n parts.
//
// The text comes from setting files and plug-ins: more than three declared layers read as
// three (the first three records); a record whose counts run past the tokens present reads the
// missing keys as 0 and the missing value parts as "", unless that would fill in more than
// kMaxMissingTokens, which makes the text malformed and resets the set like a text without
// layers.
//
// Both layer vectors always hold three entries. A copy shares the BrushMask and
// LayerParameters objects with its source; Reset releases them rather than clearing them, so
// copies keep their contents. One thread at a time modifies a set; no locks.
#pragma once

#include <memory>
#include <vector>

#include <QColor>
#include <QString>
#include <QStringList>

#include "filter/BrushMask.h"
#include "filter/ParameterMap.h"

namespace pigmora {

// The effect parameters of one layer. After a round trip through the 'PBco' text every value
// is a string; readers convert as they read.
struct LayerParameters {
    LayerParameters() = default;
    explicit LayerParameters(const ParameterMap& map) : parameters(map) {}

    ParameterMap parameters;
};

class LayerSet {
public:
    static constexpr int kLayerCount = 3;

    // No active layer, three disabled empty masks, three empty maps, the six overlay colours.
    LayerSet();
    LayerSet(const LayerSet&) = default;
    LayerSet& operator=(const LayerSet&) = default;
    ~LayerSet();

    // Fresh disabled masks and empty parameter objects for all three layers; no active layer.
    void Reset();
    // Activates layer layerCount with a copy of the map and empties and enables its mask in
    // place. Does nothing when all three layers are already active.
    void AddLayer(const ParameterMap& parameters);

    QString ToString() const;
    // Appends the record of layer 0..2 to out, as one string.
    void AppendLayerText(int layer, QStringList& out) const;
    // Replaces the parameter side from a 'PBco' text; leaves the masks unless it resets.
    void FromString(const QString& text);
    // Reads the mask text of layer 0..2 into its mask in place and adjusts the active count:
    // "-1" disables the layer and deactivates it and those above; any other text, "" included,
    // activates it and those below.
    void SetMaskString(int layer, const QString& text);
    // Holds every layer's effect values to their controls' ranges as the media read them
    // (HoldLayerValues). The parameter objects are replaced, not changed,
    // so copies that share the old ones keep them.
    void HoldValuesToRanges();

    // Removes active layer i (ignored outside 0..layerCount-1): the layers above move down one
    // slot with their masks and parameters, the freed top slot gets an empty disabled mask,
    // and the current layer stays within the new count.
    void RemoveLayer(int i);
    // With two or more active layers and both indices active, the layers exchange masks and
    // parameters and b becomes current; equal indices only make b current. Colours stay with
    // the positions.
    void SwapLayers(int a, int b);
    // The current layer's mask, the index clamped into the active layers (layer 0 without any).
    std::shared_ptr<BrushMask> CurrentMask() const;
    // The colour layer i is shown in; the list repeats for any index, negative ones included.
    QColor OverlayColour(int layer) const;

    int currentLayer = -1;
    int layerCount = 0;
    std::vector<std::shared_ptr<BrushMask>> masks;
    std::vector<std::shared_ptr<LayerParameters>> layerParameters;
    // Layer i's mask is shown tinted with overlayColors[i % 6].
    std::vector<QColor> overlayColors;
};

}  // namespace pigmora
