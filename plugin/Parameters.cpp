/*
 * Carries the filter's parameters between a PluginParameterMap and the two places the host keeps
 * them: an encoded block behind a handle, and a scripting descriptor with typed keys. Descriptor
 * text travels as UTF-16 and map text as UTF-8, so the two converters sit between them. Writers
 * prepare the new content before they dispose of the host's old handle. Suites and callbacks are
 * optional, and a missing one usually means that the step is skipped.
 */
#include <cstring>

#include "plugin/FilterGlobals.h"

namespace pigmora {

namespace {
constexpr std::uint32_t Code(const char (&c)[5]) {
    return std::uint32_t(MakePluginKey(c));
}

// The caller must have checked that the zstring suite exists. The string made here is released
// after the put; if it cannot be made, the key is simply left out.
void PutZString(HostDescriptor d, std::uint32_t key, const std::uint16_t* units,
                std::size_t count) {
    const HostSuites& s = State().suites;
    HostZString z = nullptr;
    if (s.zstring->MakeFromUnicode(units, count, &z) == 0 && z) {
        s.descriptor->PutZString(d, key, z);
        s.zstring->Release(z);
    }
}

// Adds the keys that describe the output layer. Throws if "Intn" is present but not an Int, so the
// caller has to free the descriptor on that path; if it is absent, only "NLlo" is omitted.
void PutNewLayerKeys(HostDescriptor d, const PluginParameterMap& map, FilterGlobals& globals) {
    const HostSuites& s = State().suites;
    const NewLayerParameters p = globals.FetchNewLayerParameters();
    s.descriptor->PutString(d, Code("NLav"), "4");
    s.descriptor->PutBoolean(d, Code("NLab"), 1);
    s.descriptor->PutBoolean(d, Code("NLdu"), p.flag68);
    s.descriptor->PutBoolean(d, Code("NLde"), p.flag69);
    s.descriptor->PutBoolean(d, Code("NLis"), IsTransparencyWithoutSelection());
    const auto intensity = map.find(MakePluginKey("Intn"));
    if (intensity != map.end()) {
        if (intensity->second.kind != PluginValue::Kind::Int)
            throw std::runtime_error("Output Intensity is not an integer");
        s.descriptor->PutInteger(d, Code("NLlo"), intensity->second.integer);
    }
    s.descriptor->PutString(d, Code("NLfn"), p.displayName.c_str());
    s.descriptor->PutString(d, Code("NLfi"), p.scopeName.c_str());
    if (s.zstring)
        PutZString(d, Code("NLln"), p.title, 64);
}
}  // namespace

std::string Utf16ToUtf8(const std::uint16_t* units, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            // A surrogate without its partner has no valid UTF-8 form, so the replacement
            // character is written.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes carry 4 + 6 + 6 bits: 0x20AC becomes E2 82 AC.
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Returns the text with a terminating zero that counts in the size. Malformed input gives an empty
// vector while empty text gives one zero, so empty() tells the two apart. Conversion stops at the
// first zero byte.
std::vector<std::uint16_t> Utf8ToUtf16(const std::string& text) {
    std::vector<std::uint16_t> out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.c_str());
    while (*s) {
        std::uint32_t c = *s;
        // The lead byte tells how many continuation bytes follow; 0x80..0xBF cannot start a
        // character and gives -1.
        int more = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        if (more < 0)
            return {};
        // Keeps just the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for 1, 2 or
        // 3 following bytes.
        c &= more == 0 ? 0x7F : (0x3F >> more);
        ++s;
        for (int i = 0; i < more; ++i, ++s) {
            // The string's closing zero also fails this test, so a sequence cut short ends here
            // and nothing past the end is read.
            if ((*s & 0xC0) != 0x80)
                return {};
            c = (c << 6) | (*s & 0x3F);
        }
        if (c >= 0x10000) {
            // The reverse of the joining in Utf16ToUtf8: 0x1F600 - 0x10000 = 0xF600, which splits
            // into D83D and DE00.
            out.push_back(std::uint16_t(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(std::uint16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(std::uint16_t(c));
        }
    }
    out.push_back(0);
    return out;
}

// Without a handle the map keeps its contents; a handle of size zero clears it.
void ReadHostParameters(PluginParameterMap& map) {
    FilterRecord& r = *State().record;
    if (!r.parameters || !*r.parameters || !r.handleProcs)
        return;
    const std::int32_t size = r.handleProcs->getSizeProc(r.parameters);
    map = size > 0 ? DecodeParameters(*r.parameters, std::size_t(size)) : PluginParameterMap();
}

void WriteHostParameters(const PluginParameterMap& map) {
    FilterRecord& r = *State().record;
    // Encoded before the old handle is touched, so an exception here leaves the host's stored
    // parameters intact.
    const std::vector<char> blob = EncodeParameters(map);
    if (!r.handleProcs)
        return;
    if (r.parameters) {
        r.handleProcs->disposeProc(r.parameters);
        // Cleared at once, because an empty map or a failed allocation leaves the function before
        // a new handle is stored, and the record would otherwise point at disposed memory.
        r.parameters = nullptr;
    }
    if (blob.empty())
        return;
    HostHandle h = r.handleProcs->newProc(std::int32_t(blob.size()));
    if (!h)
        throw std::bad_alloc();
    std::memcpy(*h, blob.data(), blob.size());
    r.parameters = h;
}

// Replaces the map only when the host supplies a descriptor that has keys and does not carry
// "NLap"; on each earlier return the map stays as it was. descriptorSuppliedParameters records
// which of the two happened.
void ReadScriptingDescriptor(PluginParameterMap& map, FilterGlobals& globals) {
    PluginState& state = State();
    state.descriptorSuppliedParameters = false;
    const HostSuites& s = state.suites;
    FilterRecord& r = *state.record;
    if (!s.descriptor || !r.descriptorParameters || !r.descriptorParameters->descriptor)
        return;
    HostDescriptor d = nullptr;
    s.descriptor->HandleToDescriptor(r.descriptorParameters->descriptor, &d);
    if (!d)
        return;
    std::uint32_t count = 0;
    s.descriptor->GetCount(d, &count);
    if (count == 0) {
        s.descriptor->Free(d);
        return;
    }
    std::uint8_t attach = 0;
    // A descriptor with this key is a request to attach, not a set of parameters, so its other
    // keys are not read. Without a registry, e is 0 and running is null, and attachMode keeps its
    // value.
    s.descriptor->HasKey(d, Code("NLap"), &attach);
    if (attach) {
        HostDescriptor running = nullptr;
        const std::int32_t e =
            s.registry ? s.registry->Get("Running from KVStackwise", &running) : 0;
        if (e != 0 || running)
            globals.attachMode = true;
        if (running)
            s.descriptor->Free(running);
        s.descriptor->Free(d);
        return;
    }
    state.descriptorSuppliedParameters = true;
    map.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t key = 0, type = 0;
        if (s.descriptor->GetKey(d, i, &key) != 0)
            continue;
        s.descriptor->GetType(d, key, &type);
        const PluginKey k = PluginKey(key);
        if (type == Code("TEXT") && s.zstring) {
            HostZString z = nullptr;
            s.descriptor->GetZString(d, key, &z);
            if (!z)
                continue;
            const std::size_t n = s.zstring->LengthAsUnicodeCString(z);
            // Starts zeroed, so if the call below writes nothing the text comes out empty.
            std::vector<std::uint16_t> units(n + 1, 0);
            if (n)
                s.zstring->AsUnicodeCString(z, units.data(), n, 0);
            // A zero unit inside the count would travel on as part of the text and cut any
            // name later built from it.
            std::size_t length = 0;
            while (length < n && units[length] != 0)
                ++length;
            map[k] = PluginValue::String(Utf16ToUtf8(units.data(), length));
            s.zstring->Release(z);
        } else if (type == Code("long")) {
            std::int32_t v = 0;
            s.descriptor->GetInteger(d, key, &v);
            map[k] = PluginValue::Long(v);
        } else if (type == Code("doub")) {
            double v = 0;
            s.descriptor->GetFloat(d, key, &v);
            map[k] = PluginValue::Double(v);
        } else if (type == Code("bool")) {
            std::uint8_t v = 0;
            s.descriptor->GetBoolean(d, key, &v);
            map[k] = PluginValue::Bool(v != 0);
        }
    }
    s.descriptor->Free(d);
    // These keys are bookkeeping and not filter settings, so they are removed before the map is
    // used as parameters.
    for (const char* key : {"NLab", "NLdu", "NLde", "NLfi", "NLrr", "NLis", "NLlo", "NLfn", "NLav"})
        map.erase(KeyFromText(key));
}

// Builds a fresh descriptor and swaps it in at the end. If it cannot be made, or adding the layer
// keys throws, the host's existing descriptor is still in place.
void WriteScriptingDescriptor(const PluginParameterMap& map, FilterGlobals& globals) {
    const HostSuites& s = State().suites;
    FilterRecord& r = *State().record;
    if (!s.descriptor)
        return;
    HostDescriptor d = nullptr;
    if (s.descriptor->Make(&d) != 0 || !d)
        return;
    try {
        if (globals.keepServer)
            PutNewLayerKeys(d, map, globals);
    } catch (...) {
        s.descriptor->Free(d);
        throw;
    }
    for (const auto& [key, value] : map) {
        const std::uint32_t k = std::uint32_t(key);
        switch (value.kind) {
            case PluginValue::Kind::String:
                if (s.zstring) {
                    const std::vector<std::uint16_t> units = Utf8ToUtf16(value.text);
                    // Text that is not valid UTF-8 converts to an empty vector and its key is
                    // skipped; valid empty text still has its terminator and is written.
                    if (!units.empty())
                        PutZString(d, k, units.data(), units.size());
                }
                break;
            case PluginValue::Kind::Int:
                s.descriptor->PutInteger(d, k, value.integer);
                break;
            case PluginValue::Kind::Double:
                s.descriptor->PutFloat(d, k, value.real);
                break;
            case PluginValue::Kind::Bool:
                s.descriptor->PutBoolean(d, k, std::uint8_t(value.integer != 0));
                break;
            case PluginValue::Kind::Long:
                break;
        }
    }
    // The old handle goes back through the host's own procs before its pointer is replaced.
    // AsHandle then has to run before d is freed, since d is its source.
    if (r.descriptorParameters && r.descriptorParameters->descriptor && r.handleProcs) {
        r.handleProcs->disposeProc(r.descriptorParameters->descriptor);
        r.descriptorParameters->descriptor = nullptr;
    }
    if (r.descriptorParameters)
        s.descriptor->AsHandle(d, &r.descriptorParameters->descriptor);
    s.descriptor->Free(d);
}

}  // namespace pigmora
