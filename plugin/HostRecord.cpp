/*
 * Gives the rest of the plugin one view of the host's filter record, hiding whether the host works
 * in 16-bit or 32-bit coordinates. Getters read the record afresh on each call. Setters only stage
 * a request, and the host acts on it when AdvanceState runs, so rectangles, planes and rates must
 * be set before that call. The process-wide PluginState also caches two answers that are costly to
 * get, the automation probe and the colour conversion table, until ResetPluginState replaces it.
 * Apart from ShowMessageBox and the state functions themselves, the code here generally expects
 * State().record to be set already.
 */
#include <cmath>
#include <cstring>

#include "plugin/FilterGlobals.h"

namespace pigmora {

namespace {
PluginState& Storage() {
    static PluginState state;
    return state;
}

FilterRecord& R() {
    return *State().record;
}

// Returns null unless the record carries big-document data and its 32-bit flag is set, so a caller
// can test the result once and fall back to the 16-bit fields. Reading and writing must make the
// same choice, or a rectangle set in one place would be read back from the other.
HostBigDocument* Big() {
    HostBigDocument* big = State().record->bigDocumentData;
    return big && big->PluginUsing32BitCoordinates ? big : nullptr;
}

Rect FromHost(const HostRect32& r) {
    return Rect(r.left, r.top, r.right, r.bottom);
}
Rect FromHost(const HostRect16& r) {
    return Rect(r.left, r.top, r.right, r.bottom);
}
// Host rectangles list top, left, bottom, right, while Rect lists x0, y0, x1, y1, so the pairs
// swap: Rect(10, 20, 30, 40) becomes {20, 10, 40, 30}.
HostRect32 ToHost32(const Rect& r) {
    return {r.y0, r.x0, r.y1, r.x1};
}
// Coordinates must fit in 16 bits here, as the casts do not clamp; larger documents depend on the
// 32-bit path.
HostRect16 ToHost16(const Rect& r) {
    return {std::int16_t(r.y0), std::int16_t(r.x0), std::int16_t(r.y1), std::int16_t(r.x1)};
}

// The parameter type accepts exactly four characters plus the terminator, so a literal of another
// length fails to compile.
constexpr std::uint32_t Code(const char (&c)[5]) {
    return std::uint32_t(MakePluginKey(c));
}

// Index of a space in the probed table: RGB, Gray, CMYK.
int TableIndex(int space) {
    // The order must match the spaces array in CanConvertHostColor, since both index the same
    // table. Other spaces give -1, which callers have to test before indexing.
    return space == 0 ? 0 : space == 4 ? 1 : space == 2 ? 2 : -1;
}
}  // namespace

PluginState& State() {
    return Storage();
}

// The globals are owned through a raw pointer, so they are deleted before the assignment
// overwrites it. The assignment also puts the probe flags back to their initial values, so the
// probes run again when next needed.
void ResetPluginState() {
    delete Storage().globals;
    Storage() = PluginState();
}

Rect HostImageRect() {
    if (auto* b = Big())
        return Rect(0, 0, b->imageSize32.h, b->imageSize32.v);
    return Rect(0, 0, R().imageSize.h, R().imageSize.v);
}

Rect HostWholeRect() {
    if (auto* b = Big())
        return Rect(0, 0, b->wholeSize32.h, b->wholeSize32.v);
    return Rect(0, 0, R().wholeSize.h, R().wholeSize.v);
}

Rect HostFilterRect() {
    if (auto* b = Big())
        return FromHost(b->filterRect32);
    return FromHost(R().filterRect);
}

Rect HostInRect() {
    if (auto* b = Big())
        return FromHost(b->inRect32);
    return FromHost(R().inRect);
}

Rect HostOutRect() {
    if (auto* b = Big())
        return FromHost(b->outRect32);
    return FromHost(R().outRect);
}

void SetHostInRect(const Rect& r) {
    if (auto* b = Big())
        b->inRect32 = ToHost32(r);
    else
        R().inRect = ToHost16(r);
}

void SetHostOutRect(const Rect& r) {
    if (auto* b = Big())
        b->outRect32 = ToHost32(r);
    else
        R().outRect = ToHost16(r);
}

void SetHostMaskRect(const Rect& r) {
    if (auto* b = Big())
        b->maskRect32 = ToHost32(r);
    else
        R().maskRect = ToHost16(r);
}

// Adds up the three groups of planes, for example 3 layer planes + 1 transparency + 0 others = 4.
// When the host leaves all three at zero, the record's general plane count is used instead.
int InputPlaneCount() {
    const int n = R().inLayerPlanes + R().inTransparencyMask + R().inNonLayerPlanes;
    return n == 0 ? R().planes : n;
}

int OutputPlaneCount() {
    const int n = R().outLayerPlanes + R().outTransparencyMask + R().outNonLayerPlanes;
    return n == 0 ? R().planes : n;
}

bool InputHasTransparency() {
    return R().inTransparencyMask == 1;
}

bool OutputHasTransparency() {
    return R().outTransparencyMask == 1;
}

// A depth of 0 counts as 8 bits, so 0 and 8 give 1, 16 gives 2 and 32 gives 4. A depth below 8
// gives 0 through the integer division, and ReadMaskUpFront turns that away.
int HostBytesPerChannel() {
    return (R().depth == 0 ? 8 : R().depth) / 8;
}

bool HasSelection() {
    const int c = R().filterCase;
    return c == 2 || c == 5 || c == 7;
}

// Not the opposite of HasSelection: for a case such as 1 or 3 both return false.
bool IsTransparencyWithoutSelection() {
    const int c = R().filterCase;
    return c == 4 || c == 6;
}

// Stages an empty request for input, output and mask, which is the base every transfer starts from
// so that no rectangle of an earlier one is served again. The rates are 16.16 fixed point, so
// 0x10000 means 1.0, full resolution. Plane ranges are left alone and must be set by whoever asks
// for pixels.
void RequestNothing() {
    SetHostInRect(Rect());
    R().inputRate = 0x10000;
    SetHostOutRect(Rect());
    const HostRect16 f = R().filterRect;
    SetHostMaskRect(Rect(f.left, f.top, f.left, f.top));
    R().maskRate = 0x10000;
}

// Stages plane 0 of the single pixel at the origin; nothing is fetched until AdvanceState is
// called.
void RequestOnePixel() {
    RequestNothing();
    R().inLoPlane = R().inHiPlane = 0;
    SetHostInRect(Rect(0, 0, 1, 1));
}

// Returns 0 on success. A host without the callback gives -1, so callers can treat any non-zero
// value as failure.
std::int16_t AdvanceState() {
    return R().advanceState ? R().advanceState() : std::int16_t(-1);
}

intptr_t HostWindow() {
    return R().platformData ? R().platformData->hwnd : 0;
}

// Without descriptor parameters there are no playback instructions to obey, so the dialog is
// shown.
bool ShouldShowDialog() {
    return !R().descriptorParameters || R().descriptorParameters->playInfo == kDialogDisplay;
}

void SuspendWatchCursor() {
    if (R().propertyProcs && R().propertyProcs->setPropertyProc)
        R().propertyProcs->setPropertyProc(Code("8BIM"), Code("wtch"), 0, 1, nullptr);
}

// The host property is asked on every call and, when non-zero, overrides the cached probe result.
bool IsAutomationHelperPresent() {
    PluginState& s = State();
    if (R().propertyProcs && R().propertyProcs->getPropertyProc) {
        intptr_t value = 0;
        if (R().propertyProcs->getPropertyProc(Code("8BIM"), Code("plip"), 0, &value, nullptr) ==
                0 &&
            value != 0)
            return false;
    }
    if (!s.automationProbed) {
        // Marked before the registry is asked, so a failed lookup is remembered as absent and not
        // repeated.
        s.automationProbed = true;
        s.automationPresent = false;
        if (s.suites.registry && s.suites.descriptor) {
            HostDescriptor d = nullptr;
            if (s.suites.registry->Get("13EA872F-9089-4cda-B2A0-C3E62A4EF52B", &d) == 0 && d) {
                s.automationPresent = true;
                // Only the presence of the entry matters; the descriptor handed out is freed at
                // once so it does not leak.
                s.suites.descriptor->Free(d);
            }
        }
    }
    return s.automationPresent;
}

// Tests the record itself, so it can be called before one is set; the message is then dropped.
void ShowMessageBox(const char* caption, const char* text, intptr_t owner) {
    if (State().record && R().messageBox)
        R().messageBox(owner, caption, text);
}

PixelFormat HostPixelFormat() {
    int space = 0, colors = 3;
    switch (R().imageMode) {
        case 1:
            space = 4;
            colors = 1;
            break;
        case 4:
            space = 2;
            colors = 4;
            break;
        case 7:
            colors = R().planes;
            break;
        case 8:
            space = 500;
            colors = 1;
            break;
        case 9:
        case 12:
            space = 3;
            break;
        case 10:
        case 17:
            space = 4;
            break;
        case 13:
            space = 2;
            break;
        case 15:
            space = 500;
            break;
        default:
            break;
    }
    // Plane counts reported by the host overrule the number implied by the mode. Mode 4 implies 4
    // colours, but with 4 layer planes and 1 non-layer plane the result is 5. Transparency is left
    // out of the sum because PixelFormat receives it separately.
    const int sum = R().inLayerPlanes + R().inNonLayerPlanes;
    if (sum != 0)
        colors = sum;
    return PixelFormat(space, colors, OutputHasTransparency());
}

// The first call tries all nine pairs of the three known spaces on a sample colour and stores
// which ones the host accepts; later calls only look up the table. If the record has no colour
// services at that moment, every pair is stored as false until the state is reset.
bool CanConvertHostColor(int source, int target) {
    PluginState& s = State();
    const int si = TableIndex(source), ti = TableIndex(target);
    if (!s.colorTableProbed) {
        s.colorTableProbed = true;
        const int spaces[3] = {0, 4, 2};
        for (int t = 0; t < 3; ++t)
            for (int c = 0; c < 3; ++c) {
                bool ok = false;
                if (s.record && s.record->colorServices) {
                    HostColorServicesInfo info{};
                    info.infoSize = sizeof info;
                    info.selector = kColorServicesConvertColor;
                    info.sourceSpace = std::int16_t(spaces[c]);
                    info.resultSpace = std::int16_t(spaces[t]);
                    const std::int16_t test[4] = {50, 100, 150, 200};
                    std::memcpy(info.colorComponents, test, sizeof test);
                    ok = s.record->colorServices(&info) == 0;
                }
                s.colorTable[c][t] = ok;
            }
    }
    if (si < 0 || ti < 0)
        return false;
    return s.colorTable[si][ti];
}

void ConvertHostColor(int s, const std::uint16_t in[4], int t, std::uint16_t out[4]) {
    // Copying first gives every later path a defined result: a pair without a formula, a failed
    // host call and the entries a formula does not set all keep the input values.
    std::memcpy(out, in, 4 * sizeof(std::uint16_t));
    if (s == t)
        return;
    if (CanConvertHostColor(s, t)) {
        HostColorServicesInfo info{};
        info.infoSize = sizeof info;
        info.selector = kColorServicesConvertColor;
        info.sourceSpace = std::int16_t(s);
        info.resultSpace = std::int16_t(t);
        for (int i = 0; i < 4; ++i)
            info.colorComponents[i] = std::int16_t(in[i]);
        if (R().colorServices(&info) == 0)
            for (int i = 0; i < 4; ++i)
                out[i] = std::uint16_t(info.colorComponents[i]);
        return;
    }
    // Fallback formulas for pairs the host does not convert. Here 255 in a CMYK component means no
    // ink, so each colour is scaled by K/255: {200, 100, 50, 128} gives 100, 50, 25.
    if (s == 2 && t == 0) {
        const double k = in[3] / 255.0;
        for (int i = 0; i < 3; ++i)
            out[i] = std::uint16_t(std::floor(in[i] * k + 0.5));
    } else if (s == 4 && t == 0) {
        out[0] = out[1] = out[2] = in[0];
    } else if (s == 0 && t == 4) {
        // Adding 1 before dividing by 3 rounds the average to the nearest integer: 10, 20, 32 sum
        // to 62, and 63 / 3 = 21.
        out[0] = std::uint16_t((in[0] + in[1] + in[2] + 1) / 3);
    } else if (s == 2 && t == 4) {
        out[0] = in[3];
    } else if (s == 0 && t == 2) {
        // The largest component becomes K and the others keep their distance below it: {200, 100,
        // 50} gives {255, 155, 105, 200}. No input exceeds m, so inputs up to 255 stay within
        // 0..255.
        const int m = std::max({int(in[0]), int(in[1]), int(in[2])});
        for (int i = 0; i < 3; ++i)
            out[i] = std::uint16_t(in[i] - m + 255);
        out[3] = std::uint16_t(m);
    } else if (s == 4 && t == 2) {
        out[0] = out[1] = out[2] = 0;
        out[3] = in[0];
    }
}

}  // namespace pigmora
