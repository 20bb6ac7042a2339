/*
 * Keeps a fixed number of layer slots, pairing parameters and brush mask by index, and converts
 * the parameters to and from one line of text. Slots below layerCount are active; the others still
 * hold objects, so code can index them without a null check on the mask. Parameter objects are
 * replaced rather than edited, whereas masks may be changed in place. Methods that lower
 * layerCount also pull currentLayer down, to -1 when no layer is left.
 */
#include "filter/LayerSet.h"

#include <algorithm>
#include <array>

#include "filter/MaskText.h"
#include "filter/PigmoraParameters.h"

namespace pigmora {

namespace {

QString ValueText(const QVariant& value) {
    return value.toString();
}

// Counts the pieces a split at spaces would give: "a b c" is 3 and empty text is 1, matching the
// reader, which takes at least one value token.
qsizetype PartCount(const QString& text) {
    return text.count(QLatin1Char(' ')) + 1;
}

// Reads one layer record into map; false when its counts would fill in more than
// kMaxMissingTokens missing tokens. Missing tokens read as "": a missing key is 0 and a
// missing value part is empty.
bool ReadLayerRecord(QStringList& tokens, ParameterMap& map) {
    // A record is an entry count followed by key, part count and parts for each entry: "1 7 2 a b"
    // stores "a b" under key 7.
    const int entries = ReadIntToken(TakeFirstToken(tokens));
    qsizetype missing = 0;
    for (int e = 0; e < entries; ++e) {
        // Every entry left once the tokens ran out is key 0 with an empty value, whatever
        // their number.
        if (tokens.isEmpty()) {
            map.insert(0, QVariant(QString()));
            break;
        }
        const ParameterKey key = ReadIntToken(TakeFirstToken(tokens));
        // A part count of 0 still takes one value token.
        const qsizetype parts = std::max(1, ReadIntToken(TakeFirstToken(tokens)));
        // With 5 parts declared and 2 tokens left, 3 are missing. The total runs over the whole
        // record and is checked before the loop below, so a huge part count cannot build an
        // endless run of spaces.
        missing += std::max<qsizetype>(0, parts - tokens.size());
        if (missing > kMaxMissingTokens)
            return false;
        QString value = TakeFirstToken(tokens);
        for (qsizetype k = 1; k < parts; ++k) {
            value += QLatin1Char(' ');
            value += TakeFirstToken(tokens);
        }
        map.insert(key, QVariant(value));
    }
    return true;
}

}  // namespace

// The colours are set here because Reset leaves them alone.
LayerSet::LayerSet() {
    Reset();
    overlayColors = {QColor(255, 0, 255), QColor(0, 255, 255), QColor(255, 255, 0),
                     QColor(255, 0, 0),   QColor(0, 255, 0),   QColor(0, 0, 255)};
}

LayerSet::~LayerSet() = default;

// Each slot gets its own new mask and parameters, so objects handed out earlier are no longer tied
// to this set.
void LayerSet::Reset() {
    masks.resize(kLayerCount);
    layerParameters.resize(kLayerCount);
    for (int i = 0; i < kLayerCount; ++i) {
        masks[i] = std::make_shared<BrushMask>();
        layerParameters[i] = std::make_shared<LayerParameters>();
    }
    currentLayer = -1;
    layerCount = 0;
}

void LayerSet::AddLayer(const ParameterMap& parameters) {
    const int i = layerCount;
    // A full set ignores the new layer, leaving count and current layer as they were.
    if (i < 0 || i >= kLayerCount)
        return;
    layerParameters[i] = std::make_shared<LayerParameters>(parameters);
    masks[i]->strokes.clear();
    masks[i]->disabled = false;
    currentLayer = i;
    layerCount = i + 1;
}

// Writes the count, the current layer and then the records. One layer holding "a b" under key 7
// becomes "1 0 1 7 2 a b". Masks are not part of this text.
QString LayerSet::ToString() const {
    const int count = std::clamp(layerCount, 0, kLayerCount);
    if (count == 0)
        return QStringLiteral("0");
    QStringList layers;
    for (int i = 0; i < count; ++i)
        AppendLayerText(i, layers);
    return QStringLiteral("%1 %2 %3")
        .arg(QString::number(count), QString::number(currentLayer), layers.join(QLatin1Char(' ')));
}

void LayerSet::AppendLayerText(int layer, QStringList& out) const {
    if (layer < 0 || layer >= kLayerCount || !layerParameters[layer])
        return;
    const ParameterMap& map = layerParameters[layer]->parameters;
    QStringList parts;
    parts.append(QString::number(map.size()));
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QString value = ValueText(it.value());
        parts.append(QStringLiteral("%1 %2 %3")
                         .arg(QString::number(it.key()), QString::number(PartCount(value)), value));
    }
    out.append(parts.join(QLatin1Char(' ')));
}

// Records are collected in a local array and take effect only once all have been read. Success
// leaves the masks as they are, while a rejected record or a count below 1 resets everything,
// masks included.
void LayerSet::FromString(const QString& text) {
    QStringList tokens = text.split(QLatin1Char(' '));
    const int declared = ReadIntToken(TakeFirstToken(tokens));
    if (declared < 1) {
        Reset();
        return;
    }
    // Records beyond the third are never read: the model has three layers.
    const int count = std::min(declared, kLayerCount);
    // Holds the index inside the active layers: with a count of 2, a stored 5 becomes 1 and -1
    // becomes 0.
    const int current = std::clamp(ReadIntToken(TakeFirstToken(tokens)), 0, count - 1);

    std::array<std::shared_ptr<LayerParameters>, kLayerCount> read;
    ParameterMap last;
    int i = 0;
    for (; i < count && !tokens.isEmpty(); ++i) {
        last.clear();
        if (!ReadLayerRecord(tokens, last)) {
            Reset();
            return;
        }
        read[i] = std::make_shared<LayerParameters>(last);
    }
    // Inactive layers, and active ones whose record is missing, start from the last record.
    for (; i < kLayerCount; ++i)
        read[i] = std::make_shared<LayerParameters>(last);

    layerParameters.assign(read.begin(), read.end());
    currentLayer = current;
    layerCount = count;
}

// The text also governs how many layers are active. "-1" on layer 1 of three cuts the count to 1,
// switching off layer 2 as well; other text on layer 2 raises the count to 3.
void LayerSet::SetMaskString(int layer, const QString& text) {
    if (layer < 0 || layer >= kLayerCount)
        return;
    BrushMask& mask = *masks[layer];
    if (text == QLatin1String("-1")) {
        // The strokes stay in place; only the flag and the count change.
        mask.disabled = true;
        layerCount = std::min(layerCount, layer);
    } else {
        // Read as BrushMask's text constructor reads it, which spares a string per token.
        mask.strokes = BrushMask(text).strokes;
        mask.disabled = false;
        layerCount = std::max(layerCount, layer + 1);
    }
    currentLayer = std::min(currentLayer, layerCount - 1);
}

void LayerSet::HoldValuesToRanges() {
    // Inactive slots are included, and a null slot becomes an object built from an empty map
    // passed through HoldLayerValues.
    for (auto& layer : layerParameters) {
        ParameterMap held = layer ? layer->parameters : ParameterMap();
        HoldLayerValues(held);
        layer = std::make_shared<LayerParameters>(held);
    }
}

void LayerSet::RemoveLayer(int i) {
    if (i < 0 || i >= std::min(layerCount, kLayerCount))
        return;
    // Closes the gap by moving higher layers down: removing 0 of three puts 1 into 0 and 2 into 1,
    // leaving slot 2 to be refilled.
    for (int k = i; k + 1 < layerCount; ++k) {
        masks[k] = masks[k + 1];
        layerParameters[k] = layerParameters[k + 1];
    }
    const int top = layerCount - 1;
    // A fresh object: the one that moved down is still shared by the slot below.
    masks[top] = std::make_shared<BrushMask>();
    // The vacated slot gets its own copy of the parameters, so it no longer shares an object with
    // the layer below.
    layerParameters[top] = std::make_shared<LayerParameters>(layerParameters[top]->parameters);
    layerCount = top;
    // Only an index past the end is moved. If layer 1 of three is removed while current, 1 now
    // means the former layer 2.
    currentLayer = std::min(currentLayer, layerCount - 1);
}

void LayerSet::SwapLayers(int a, int b) {
    const int count = std::min(layerCount, kLayerCount);
    if (count < 2 || a < 0 || b < 0 || a >= count || b >= count)
        return;
    std::swap(masks[a], masks[b]);
    std::swap(layerParameters[a], layerParameters[b]);
    // The selection follows the layer that was at a, now found at b.
    currentLayer = b;
}

std::shared_ptr<BrushMask> LayerSet::CurrentMask() const {
    // With no layers top is 0, so the mask of slot 0 is returned even when currentLayer is -1.
    const int top = std::max(0, std::min(layerCount, kLayerCount) - 1);
    return masks[std::size_t(std::clamp(currentLayer, 0, top))];
}

QColor LayerSet::OverlayColour(int layer) const {
    if (overlayColors.empty())
        return QColor();
    const int n = int(overlayColors.size());
    // The second modulo brings negative indexes into range: with six colours, -1 gives 5 and 6
    // wraps to 0.
    return overlayColors[std::size_t(((layer % n) + n) % n)];
}

}  // namespace pigmora
