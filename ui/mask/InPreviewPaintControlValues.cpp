// The mask tool's values: the layer set and masks arriving from the parameter map, the layer
// effect values kept in step with the medium's panel, and what is written back.
#include <algorithm>

#include <QTimer>

#include "filter/GeneralFilter.h"
#include "filter/IHostAdapter.h"
#include "ui/controls/PresetGroupbox.h"
#include "ui/mask/InPreviewPaintControl.h"

namespace pigmora {

namespace {
// A mask that arrives from outside flashes on the preview once the picture had time to come up.
constexpr int kMask0HoverWithoutDocumentMs = 3000;
constexpr int kMask0HoverMs = 1000;
}  // namespace

// Null while no GeneralFilter exists or while it has no adapter, so every caller here tests the
// result before using it.
IHostAdapter* InPreviewPaintControl::Host() const {
    GeneralFilter* general = GeneralFilter::Instance();
    return general ? general->hostAdapter : nullptr;
}

// A default Rect stands for "no host", which lets callers go without a null test of their own.
Rect InPreviewPaintControl::HostImageRect() const {
    IHostAdapter* host = Host();
    return host ? host->GetImageRect() : Rect();
}

bool InPreviewPaintControl::HostHasSelectionNow() const {
    IHostAdapter* host = Host();
    return host && host->HasSelection();
}

// An index outside the layer array gives "-1", the same text PublishLayerValues writes for a layer
// that is not in use.
QString InPreviewPaintControl::MaskTextOf(int layer) const {
    if (layer < 0 || layer >= LayerSet::kLayerCount)
        return QStringLiteral("-1");
    return layers.masks[std::size_t(layer)]->ToString();
}

// Puts the value straight into the parameter map without emitting ValueChanged, so nothing
// connected to that signal reacts. Without a GeneralFilter the value is dropped.
void InPreviewPaintControl::WriteSilently(int k, const QVariant& value) {
    if (GeneralFilter* general = GeneralFilter::Instance())
        general->parameters.insert(k, value);
}

// One entry for every effect key: the keys found in effectPanels hold a preset text, the others a
// number kept as text. PushLayerEffectValues turns the "0" into the number 0 with toInt.
ParameterMap InPreviewPaintControl::DefaultLayerValues() const {
    ParameterMap defaults;
    for (int k : effectKeys)
        defaults.insert(
            k, effectPanels.contains(k) ? QStringLiteral("Custom: Custom") : QStringLiteral("0"));
    return defaults;
}

// Empties the whole set first, masks included, then adds a single layer with default values;
// EnsureActiveLayer is the gentler way when other masks must survive.
void InPreviewPaintControl::MakeDefaultLayer() {
    layers.Reset();
    layers.AddLayer(DefaultLayerValues());
}

void InPreviewPaintControl::EnsureActiveLayer() {
    if (layers.layerCount >= 1 && layers.currentLayer >= 0)
        return;
    // A "-1" for layer 1 from a setting or a plug-in leaves no layer and no current index;
    // every command reads the current layer, so the control starts again from a default
    // layer 1, keeping the other layers' masks. The parameter map keeps the loaded texts
    // until the user's next change.
    if (layers.layerCount < 1) {
        // Brings a negative count to 0 as well, so that AddLayer starts counting from an empty
        // set.
        layers.layerCount = 0;
        layers.AddLayer(DefaultLayerValues());
    } else {
        // Layers exist but none is current: the first one is taken and nothing is added.
        layers.currentLayer = 0;
    }
}

// Rebuilds each used layer's map so that it holds exactly the effect keys: a missing key gets "0"
// and a key outside effectKeys is dropped. The bound also holds when a loaded count exceeds the
// array.
void InPreviewPaintControl::NormalizeLayerParameters() {
    for (int i = 0; i < std::min(layers.layerCount, LayerSet::kLayerCount); ++i) {
        const ParameterMap& stored = layers.layerParameters[std::size_t(i)]->parameters;
        ParameterMap normal;
        for (int k : effectKeys)
            normal.insert(k, stored.contains(k) ? stored.value(k) : QVariant(QStringLiteral("0")));
        // A new object replaces the old one instead of being edited in place. `stored` refers into
        // the old object, which may be freed here, so it must not be read after this line.
        layers.layerParameters[std::size_t(i)] = std::make_shared<LayerParameters>(normal);
    }
}

// Takes a value from the parameter map by one of two routes: controlKey replaces the whole layer
// set, a mask key replaces one layer's mask. Neither route emits ValueChanged, so loading does not
// write the same values back through that signal.
void InPreviewPaintControl::SetValueWithKey(int in_key, QVariant val) {
    if (in_key == controlKey) {
        layers.FromString(val.toString());
        // The loaded set is made complete and given a current layer before anything below reads
        // it; PushLayerEffectValues and the mask updates work on the current layer.
        NormalizeLayerParameters();
        EnsureActiveLayer();
        RebuildBufferAndBrush();
        PushLayerEffectValues();
        UpdateLayerButtons();
        UpdateCurrentMask();
        UpdateHoverMask();
        UpdateLayerLabel();
        RefreshLayerList();
        QGraphicsItem::update();
        return;
    }
    // indexOf gives -1 for a key that belongs to no mask; such a key only causes a repaint.
    const int layer = int(maskKeys.indexOf(in_key));
    if (layer < 0 || layer >= LayerSet::kLayerCount) {
        QGraphicsItem::update();
        return;
    }
    const QString text = val.toString();
    bool changed = false;
    // Only the first mask is compared with its last text. Receiving the same text again therefore
    // does not flash the mask a second time.
    if (layer == 0) {
        changed = text != lastMask1Text;
        lastMask1Text = text;
    }
    layers.SetMaskString(layer, text);
    // The text may have removed the last layer, so a current layer is restored before the updates
    // below.
    EnsureActiveLayer();
    // A deadline of 0 ms has already expired, so a wait set earlier no longer holds the hover mask
    // back.
    if (changed)
        hoverMaskNotBefore = QDeadlineTimer(0);
    UpdateLayerButtons();
    UpdateCurrentMask();
    UpdateHoverMask();
    UpdateLayerLabel();
    RefreshLayerList();
    if (changed && !layers.masks[0]->strokes.empty()) {
        IHostAdapter* host = Host();
        const bool document = host && !host->GetDocumentRect().IsEmpty();
        // With `this` as the context object, Qt drops the call if the control is destroyed before
        // the time is up.
        QTimer::singleShot(document ? kMask0HoverMs : kMask0HoverWithoutDocumentMs, this,
                           &InPreviewPaintControl::ShowMask0Hover);
    }
    QGraphicsItem::update();
}

// Sends the layer set first and then every mask key. With layerCount 1 the first key carries its
// mask text and all later keys get "-1", which clears masks left over from layers that no longer
// exist.
void InPreviewPaintControl::PublishLayerValues(bool addUndoStep) {
    emit ValueChanged(controlKey, layers.ToString());
    for (int i = 0; i < maskKeys.size(); ++i) {
        const bool active = i < layers.layerCount && i < LayerSet::kLayerCount;
        emit ValueChanged(maskKeys[i], active ? MaskTextOf(i) : QStringLiteral("-1"));
    }
    if (addUndoStep)
        emit AddUndoStep();
}

// The value goes both to the current layer and to the parameter map, so the two stay equal
// whichever path follows.
void InPreviewPaintControl::EffectSliderChanged(int k, QVariant value) {
    const int current = layers.currentLayer;
    if (current >= 0 && current < LayerSet::kLayerCount)
        layers.layerParameters[std::size_t(current)]->parameters.insert(k, value);
    WriteSilently(k, value);
    // With a mask, or without a usable layer, the layer texts go out through ValueChanged. A
    // current layer without a mask shows a hint instead and has its texts stored silently below.
    if (layers.layerCount < 1 || current < 0 || LayerHasMask(current)) {
        PublishLayerValues(false);
        return;
    }
    ShowNoMaskHover();
    WriteSilently(controlKey, layers.ToString());
    if (current < maskKeys.size())
        WriteSilently(maskKeys[current], MaskTextOf(current));
    WriteSilently("SEmo"_key, true);
}

// Only the preset key of the panel now in use rebuilds the layer list; other keys are ignored.
void InPreviewPaintControl::EffectPresetChanged(int k, QVariant) {
    PresetGroupbox* panel = CurrentEffectPanel();
    if (panel && k == panel->Key())
        RefreshLayerList();
}

// Copies the current layer's values to the panel and to the parameter map. The preset goes first
// and the members after it, so the layer's own member values are the last ones sent.
void InPreviewPaintControl::PushLayerEffectValues() {
    if (layers.layerCount < 1)
        return;
    PresetGroupbox* panel = CurrentEffectPanel();
    if (!panel)
        return;
    const ParameterMap& values = layers.layerParameters[std::size_t(ClampedCurrent())]->parameters;
    const QVariant preset = values.value(panel->Key());
    emit SetEffectSlider(panel->Key(), preset);
    WriteSilently(panel->Key(), preset);
    for (int k : panel->MemberKeys()) {
        // A missing or non-numeric value becomes 0 here.
        const int v = values.value(k).toInt();
        emit SetEffectSlider(k, v);
        WriteSilently(k, v);
    }
}

}  // namespace pigmora
