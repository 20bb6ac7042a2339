/*
 * Plays the host side for an image filter plug-in: it fills the plug-in's record with procedures
 * and suites, and serves pixel buffers from one in-memory document. SetUpRecord must run first,
 * because it stores the record that the rectangle getters and Deliver read. When the plug-in calls
 * the advance procedure, CommitOutput writes the previous output buffer into the document, then
 * Deliver checks the new rectangles and fills fresh input, output and mask buffers. The procedures
 * carry no context argument for the host, so they reach the shared state through
 * HostDocument::Current. What the plug-in asks for is written to the log as it happens.
 */
#include "tools/standinhost/HostDocument.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <thread>

namespace pigmora::standin {

namespace {
// Packs four characters with the first in the top byte, so "8BIM" gives 0x3842494D. The array type
// of five admits a four-letter literal with its terminator, and the casts through uint8_t stop a
// negative char from spreading its sign bits.
constexpr std::uint32_t Code(const char (&c)[5]) {
    return std::uint32_t(std::uint8_t(c[0])) << 24 | std::uint32_t(std::uint8_t(c[1])) << 16 |
           std::uint32_t(std::uint8_t(c[2])) << 8 | std::uint32_t(std::uint8_t(c[3]));
}

// Reverses Code for the log: the shift runs 24, 16, 8, 0, so the top byte becomes the first
// letter.
std::string CodeText(std::uint32_t c) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
        s[std::size_t(i)] = char((c >> (24 - 8 * i)) & 0xFF);
    return s;
}

// A HostHandle is the address of master, and DisposeHandle and HandleSize cast it back to the
// block. That works only while master is the first member.
struct HandleBlock {
    char* master;
    std::int32_t size;
};

HostDocument& D() {
    return HostDocument::Current();
}

// The 32-bit rectangles count only when the host offered the big document block and the plug-in
// set its flag there. The test runs anew at each use, so the plug-in may set the flag at any time
// before it advances.
bool UsesBig() {
    return D().record && D().record->bigDocumentData && D().big.PluginUsing32BitCoordinates;
}

HostRect32 Widen(const HostRect16& r) {
    return {r.top, r.left, r.bottom, r.right};
}

// An inverted rectangle is empty too, not just one of zero size. Deliver takes an empty rectangle
// to mean that this buffer is not wanted.
bool Empty(const HostRect32& r) {
    return !(r.left < r.right && r.top < r.bottom);
}

// Right and bottom are exclusive, so they may equal the width and height.
bool Inside(const HostRect32& r, int w, int h) {
    return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h;
}

// Host procedures.
std::uint8_t AbortProc() {
    // A negative time or an empty path switches that trigger off. The file only has to exist; its
    // content is not read.
    const HostOptions& o = D().options;
    const bool aborted = (o.abortAfterMs >= 0 && D().ElapsedMs() >= o.abortAfterMs) ||
                         (!o.abortWhenFile.empty() && ::access(o.abortWhenFile.c_str(), F_OK) == 0);
    if (aborted)
        D().Log("abort asked: yes\n");
    return aborted ? 1 : 0;
}

void ProgressProc(std::int32_t done, std::int32_t total) {
    D().Log("progress %d/%d\n", done, total);
}

std::int16_t AdvanceStateProc() {
    HostDocument& d = D();
    // The commit must come first, since Deliver clears the output buffer and the plug-in's results
    // would be lost. Output already committed stays in the document even if the new request is
    // refused.
    d.CommitOutput();
    const bool ok = d.Deliver();
    return ok ? 0 : -1;
}

// Blocks never move, so locking just yields the master pointer and unlocking has nothing to undo.
char* LockProc(HostHandle h, std::uint8_t) {
    return h ? *h : nullptr;
}
void UnlockProc(HostHandle) {}

HostHandleProcs g_handleProcs = {&NewHandle, &DisposeHandle, &HandleSize, &LockProc, &UnlockProc};

// Answers two keys, one through the complex handle and one through the simple value. A known key
// whose result pointer is null falls through to -1, like an unknown one.
std::int16_t GetPropertyProc(std::uint32_t signature, std::uint32_t key, std::int32_t,
                             intptr_t* simple, HostHandle* complex) {
    if (signature != Code("8BIM"))
        return -1;
    if (key == Code("unnm") && complex) {
        const std::string& name = D().documentName;
        std::vector<std::uint16_t> units;
        // Widens each byte to one 16-bit unit. No terminator is added, so the reader takes the
        // length from the handle size: "ab" makes a handle of 4 bytes.
        for (unsigned char c : name)
            units.push_back(c);  // the file names of the tests are ASCII
        *complex = NewHandle(std::int32_t(units.size() * 2));
        std::memcpy(**complex, units.data(), units.size() * 2);
        return 0;
    }
    if (key == Code("plip") && simple) {
        *simple = 0;
        return 0;
    }
    return -1;
}

// Only logs the request. Nothing is stored, so a later GetPropertyProc answers as before.
std::int16_t SetPropertyProc(std::uint32_t, std::uint32_t key, std::int32_t, intptr_t simple,
                             HostHandle) {
    D().Log("property %s set to %ld\n", CodeText(key).c_str(), long(simple));
    return 0;
}

HostPropertyProcs g_propertyProcs = {&GetPropertyProc, &SetPropertyProc};

// The host's own conversions, which differ from the plug-in's fallback on purpose.
std::int16_t ColorServicesProc(HostColorServicesInfo* info) {
    // Refusing here makes the plug-in use its own fallback conversion.
    if (D().options.noColorServices)
        return -1;
    std::int16_t* c = info->colorComponents;
    // Picks no new colour: the components stay as the plug-in sent them and are declared to be in
    // space 0.
    if (info->selector == kColorServicesChooseColor) {
        info->resultSpace = 0;
        D().Log("colour chosen\n");
        return 0;
    }
    const int s = info->sourceSpace, t = info->resultSpace;
    if (s == t)
        return 0;
    if (s == 0 && t == 4) {
        // The weights add up to 100 and the 50 rounds to nearest: 100, 200, 50 gives 15400 / 100 =
        // 154. Only the first component is rewritten.
        c[0] = std::int16_t((c[0] * 30 + c[1] * 59 + c[2] * 11 + 50) / 100);
    } else if (s == 4 && t == 0) {
        c[1] = c[2] = c[0];
    } else if (s == 0 && t == 2) {
        for (int i = 0; i < 3; ++i)
            c[i] = std::int16_t(255 - c[i]);
        // With the fourth component at 0, converting back from space 2 restores the three values
        // exactly.
        c[3] = 0;
    } else if (s == 2 && t == 0) {
        // The clamp matters when the fourth component is large: 255 - 200 - 100 is -45 and becomes
        // 0.
        for (int i = 0; i < 3; ++i)
            c[i] = std::int16_t(std::max(0, 255 - c[i] - c[3]));
    } else {
        // An unsupported pair fails with the components untouched.
        return -1;
    }
    return 0;
}

// Draws the map into the plug-in's bitmap; the stand-in display is the identity, so the
// preview keeps its colours.
std::int16_t DisplayPixelsProc(const HostPixelMap* source, const HostRect32* srcRect,
                               std::int32_t dstRow, std::int32_t dstCol, void* context) {
    auto* bitmap = static_cast<HostDisplayBitmap*>(context);
    if (!bitmap || !bitmap->bits || !source)
        return -1;
    const int w = srcRect->right - srcRect->left, h = srcRect->bottom - srcRect->top;
    // The bitmap height is negative for rows stored top down, so the sign is flipped to get the
    // row count. A positive height would draw nothing.
    const int rows = -bitmap->height;
    // Both loops stop at the bitmap's lower and right edges, so a source that is too large is cut
    // off there.
    for (int y = 0; y < h && y + dstRow < rows; ++y)
        for (int x = 0; x < w && x + dstCol < bitmap->width; ++x) {
            // baseAddr belongs to the corner of bounds, not to the document origin. With
            // bounds.top at 100 and srcRect->top at 110, drawing starts at row 10 of the map.
            const auto* p =
                static_cast<const std::uint8_t*>(source->baseAddr) +
                std::ptrdiff_t(srcRect->top - source->bounds.top + y) * source->rowBytes +
                std::ptrdiff_t(srcRect->left - source->bounds.left + x) * source->colBytes;
            std::uint8_t* b = bitmap->bits + std::ptrdiff_t(y + dstRow) * bitmap->rowBytes +
                              std::ptrdiff_t(x + dstCol) * 3;
            const bool gray = source->imageMode == 1;
            // The bitmap stores its three bytes in the reverse order of the source, so 10, 20, 30
            // is written as 30, 20, 10. Gray repeats its single byte three times.
            b[0] = gray ? p[0] : p[2];
            b[1] = gray ? p[0] : p[1];
            b[2] = p[0];
        }
    return 0;
}

// Returns the OK command when the wait ends by OK, and 0 when the tick procedure ends it. If a
// wait window is installed, its own result is passed on.
std::int16_t ModalWaitProc(const HostWaitNotice* notice, void* refCon, HostTickProc tick) {
    const auto begin = std::chrono::steady_clock::now();
    D().Log("wait opened\n");
    const std::int32_t ok = notice ? notice->okCommand : kWaitNoticeOK;
    if (notice) {
        std::string text = notice->text ? notice->text : "";
        // Keeps a notice of several lines on one line of the log.
        std::replace(text.begin(), text.end(), '\n', '|');
        D().Log("wait notice: %s: %s\n", notice->title ? notice->title : "", text.c_str());
    }
    // The window receives the tick procedure and takes over the whole wait, so enterAfterMs has no
    // effect on this path.
    if (notice && D().waitWindow) {
        const std::int16_t ended = D().waitWindow(*notice, refCon, tick);
        D().Log(ended == ok ? "wait ended by OK\n" : "wait ended by the plug-in\n");
        return ended;
    }
    for (;;) {
        // The tick is asked before the time is checked, so a plug-in that finishes just as the
        // time runs out still counts as ending the wait itself.
        if (tick(refCon)) {
            D().Log("wait ended by the plug-in\n");
            return 0;
        }
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - begin)
                                .count();
        // With 0 the wait ends by OK after the first tick that returns zero. With a negative value
        // only the tick can end it.
        if (D().options.enterAfterMs >= 0 && waited >= D().options.enterAfterMs) {
            D().Log("wait ended by OK\n");
            return std::int16_t(ok);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void MessageBoxProc(intptr_t, const char* caption, const char* text) {
    D().Log("message: %s: %s\n", caption, text);
}

// Descriptors and strings.
struct ZString {
    std::u16string units;
};

// The caller owns the new descriptor and gives it back through DFree. The same holds for
// DFromHandle.
std::int32_t DMake(HostDescriptor* d) {
    *d = reinterpret_cast<HostDescriptor>(new Descriptor());
    return 0;
}
Descriptor* Of(HostDescriptor d) {
    return reinterpret_cast<Descriptor*>(d);
}
std::int32_t DFree(HostDescriptor d) {
    delete Of(d);
    return 0;
}
// Builds an independent descriptor from the bytes, so the handle remains the caller's to dispose
// of. A null handle yields an empty descriptor.
std::int32_t DFromHandle(HostHandle h, HostDescriptor* d) {
    *d = reinterpret_cast<HostDescriptor>(new Descriptor(HandleToDescriptorValue(h)));
    return 0;
}
// Writes a new handle that the caller must dispose of; the descriptor itself is unchanged.
std::int32_t DAsHandle(HostDescriptor d, HostHandle* h) {
    *h = DescriptorToHandle(*Of(d));
    return 0;
}
std::int32_t DCount(HostDescriptor d, std::uint32_t* n) {
    *n = std::uint32_t(Of(d)->entries.size());
    return 0;
}
// The index starts at 0 and follows the order in which keys were first put.
std::int32_t DKey(HostDescriptor d, std::uint32_t i, std::uint32_t* key) {
    if (i >= Of(d)->entries.size())
        return -1;
    *key = Of(d)->entries[i].first;
    return 0;
}
std::int32_t DHas(HostDescriptor d, std::uint32_t key, std::uint8_t* present) {
    *present = Of(d)->Find(key) != nullptr;
    return 0;
}
std::int32_t DType(HostDescriptor d, std::uint32_t key, std::uint32_t* type) {
    const DescriptorValue* v = Of(d)->Find(key);
    *type = v ? v->type : 0;
    return v ? 0 : -1;
}
// Reuses the slot of an existing key, which keeps keys put this way unique and in place, and
// resets the value so that nothing of the old type remains. The reference points into the entries
// vector, so fill it before another key is added.
DescriptorValue& Put(HostDescriptor d, std::uint32_t key, std::uint32_t type) {
    DescriptorValue* v = Of(d)->Find(key);
    if (!v) {
        Of(d)->entries.push_back({key, {}});
        v = &Of(d)->entries.back().second;
    }
    *v = DescriptorValue();
    v->type = type;
    return *v;
}
std::int32_t DPutInteger(HostDescriptor d, std::uint32_t key, std::int32_t value) {
    Put(d, key, Code("long")).integer = value;
    return 0;
}
// The getters do not compare the stored type with the one asked for; success means only that the
// key exists. A missing key writes 0 and returns -1.
std::int32_t DGetInteger(HostDescriptor d, std::uint32_t key, std::int32_t* value) {
    const DescriptorValue* v = Of(d)->Find(key);
    *value = v ? v->integer : 0;
    return v ? 0 : -1;
}
std::int32_t DPutFloat(HostDescriptor d, std::uint32_t key, double value) {
    Put(d, key, Code("doub")).real = value;
    return 0;
}
std::int32_t DGetFloat(HostDescriptor d, std::uint32_t key, double* value) {
    const DescriptorValue* v = Of(d)->Find(key);
    *value = v ? v->real : 0;
    return v ? 0 : -1;
}
std::int32_t DPutBoolean(HostDescriptor d, std::uint32_t key, std::uint8_t value) {
    Put(d, key, Code("bool")).integer = value ? 1 : 0;
    return 0;
}
std::int32_t DGetBoolean(HostDescriptor d, std::uint32_t key, std::uint8_t* value) {
    const DescriptorValue* v = Of(d)->Find(key);
    *value = v ? std::uint8_t(v->integer) : 0;
    return v ? 0 : -1;
}
std::int32_t DPutString(HostDescriptor d, std::uint32_t key, const char* text) {
    DescriptorValue& v = Put(d, key, Code("TEXT"));
    // One byte becomes one 16-bit unit. The cast through uint8_t keeps 0xE9 at 0x00E9 instead of
    // sign-extending it.
    for (const char* p = text; *p; ++p)
        v.text += char16_t(std::uint8_t(*p));
    return 0;
}
std::int32_t DPutZString(HostDescriptor d, std::uint32_t key, HostZString z) {
    Put(d, key, Code("TEXT")).text = reinterpret_cast<ZString*>(z)->units;
    return 0;
}
// Hands out a copy that the caller must release, so later changes to the descriptor do not reach
// it. A missing key gives null.
std::int32_t DGetZString(HostDescriptor d, std::uint32_t key, HostZString* z) {
    const DescriptorValue* v = Of(d)->Find(key);
    *z = v ? reinterpret_cast<HostZString>(new ZString{v->text}) : nullptr;
    return v ? 0 : -1;
}

HostActionDescriptorSuite g_descriptorSuite = {
    &DMake,       &DFree,       &DFromHandle, &DAsHandle,   &DCount,     &DKey,
    &DHas,        &DType,       &DPutInteger, &DGetInteger, &DPutFloat,  &DGetFloat,
    &DPutBoolean, &DGetBoolean, &DPutString,  &DPutZString, &DGetZString};

// Returns 0 even when there is no such entry, so the caller has to test the descriptor for null. A
// found entry is an empty descriptor owned by the caller: its presence is the whole message.
std::int32_t RegistryGet(const char* key, HostDescriptor* d) {
    *d = nullptr;
    if (!D().options.automationHelper)
        return 0;
    if (std::strcmp(key, "13EA872F-9089-4cda-B2A0-C3E62A4EF52B") == 0 ||
        std::strcmp(key, "Running from KVStackwise") == 0)
        DMake(d);
    return 0;
}
HostDescriptorRegistrySuite g_registrySuite = {&RegistryGet};

// The host keeps every unit it is given, a zero unit included, as a host may.
std::int32_t ZMake(const std::uint16_t* units, std::size_t count, HostZString* z) {
    *z = reinterpret_cast<HostZString>(
        new ZString{std::u16string(reinterpret_cast<const char16_t*>(units), count)});
    return 0;
}
std::size_t ZLength(HostZString z) {
    return reinterpret_cast<ZString*>(z)->units.size();
}
// Copies at most count units and adds no terminator. For a string of 5 units and a count of 3, it
// writes 6 bytes.
std::int32_t ZAs(HostZString z, std::uint16_t* buffer, std::size_t count, std::uint8_t) {
    const std::u16string& u = reinterpret_cast<ZString*>(z)->units;
    std::memcpy(buffer, u.data(), std::min(count, u.size()) * 2);
    return 0;
}
std::int32_t ZRelease(HostZString z) {
    delete reinterpret_cast<ZString*>(z);
    return 0;
}
HostZStringSuite g_zstringSuite = {&ZMake, &ZLength, &ZAs, &ZRelease};
HostHandleSuite g_handleSuite = {&DisposeHandle};
// Gives a suite request a non-null address with no procedures behind it, so it can be acquired but
// not called.
const int g_opaqueSuite = 0;

// Name and version must match exactly for the first four suites; the last two are granted for any
// version. An unknown request leaves the pointer null and returns -1.
std::int32_t AcquireSuite(const char* name, std::int32_t version, const void** suite) {
    const std::string n = name;
    *suite = nullptr;
    if (n == "df135115-c769-11d0-8079-00c04fd7ec47" && version == 2)
        *suite = &g_descriptorSuite;
    else if (n == "61e608b0-40fd-11d1-8da3-00c04fd5f7ee" && version == 1)
        *suite = &g_registrySuite;
    else if (n == "AS ZString Suite" && version == 1)
        *suite = &g_zstringSuite;
    else if (n == "Photoshop Handle Suite for Plug-ins" && version == 2)
        *suite = &g_handleSuite;
    else if (n == "Photoshop ChannelPorts Suite for Plug-ins" ||
             n == "Photoshop ColorSpace Suite for Plug-ins")
        *suite = &g_opaqueSuite;
    return *suite ? 0 : -1;
}
// The suites are static objects, so there is no use count to lower.
std::int32_t ReleaseSuite(const char*, std::int32_t) {
    return 0;
}
HostSPBasicSuite g_basic = {&AcquireSuite, &ReleaseSuite};
int g_bufferProcs = 0;
}  // namespace

// Returns a pointer into the entries vector, which adding an entry may invalidate.
DescriptorValue* Descriptor::Find(std::uint32_t key) {
    for (auto& e : entries)
        if (e.first == key)
            return &e.second;
    return nullptr;
}

HostHandle NewHandle(std::int32_t size) {
    // At least one byte is allocated, so a handle of size 0 still has a valid master pointer,
    // while the recorded size stays 0. The bytes are not initialised.
    auto* block = new HandleBlock{new char[std::size_t(std::max(size, 1))], size};
    return &block->master;
}

// Accepts only handles made by NewHandle, or null. Both the data and the block are freed, so the
// handle is dead afterwards.
void DisposeHandle(HostHandle handle) {
    if (!handle)
        return;
    auto* block = reinterpret_cast<HandleBlock*>(handle);
    delete[] block->master;
    delete block;
}

std::int32_t HandleSize(HostHandle handle) {
    return handle ? reinterpret_cast<HandleBlock*>(handle)->size : 0;
}

// Writes each entry as a 24-byte head (key 4, type 4, integer 4, real 8, text length 4) followed
// by the text at 2 bytes per unit. An entry with 3 units takes 30 bytes. HandleToDescriptorValue
// reads the same layout, so the two must change together.
HostHandle DescriptorToHandle(const Descriptor& d) {
    std::vector<char> bytes;
    auto put = [&](const void* p, std::size_t n) {
        bytes.insert(bytes.end(), static_cast<const char*>(p), static_cast<const char*>(p) + n);
    };
    for (const auto& [key, v] : d.entries) {
        put(&key, 4);
        put(&v.type, 4);
        put(&v.integer, 4);
        put(&v.real, 8);
        const std::uint32_t n = std::uint32_t(v.text.size());
        put(&n, 4);
        put(v.text.data(), n * 2);
    }
    HostHandle h = NewHandle(std::int32_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

Descriptor HandleToDescriptorValue(HostHandle handle) {
    Descriptor d;
    if (!handle)
        return d;
    const char* p = *handle;
    const std::size_t size = std::size_t(HandleSize(handle));
    std::size_t at = 0;
    // Reads on only while a full head remains, so a short tail is ignored.
    while (at + 24 <= size) {
        std::uint32_t key, n;
        DescriptorValue v;
        // The fields are copied out bytewise because they need not be aligned; the real lies 12
        // bytes into the head.
        std::memcpy(&key, p + at, 4);
        std::memcpy(&v.type, p + at + 4, 4);
        std::memcpy(&v.integer, p + at + 8, 4);
        std::memcpy(&v.real, p + at + 12, 8);
        std::memcpy(&n, p + at + 20, 4);
        at += 24;
        // The length comes from the data, so it is checked before the text is read. An entry cut
        // short is dropped and the ones before it are kept.
        if (at + std::size_t(n) * 2 > size)
            break;
        v.text.assign(reinterpret_cast<const char16_t*>(p + at), n);
        at += std::size_t(n) * 2;
        d.entries.push_back({key, v});
    }
    return d;
}

// Prints one line per entry: key, type, value. In text a zero unit shows as \0 and anything from
// 0x80 up as ?, so the result stays ASCII as far as the text goes.
std::string DescribeDescriptor(const Descriptor& d) {
    std::string out;
    for (const auto& [key, v] : d.entries) {
        out += CodeText(key) + " " + CodeText(v.type) + " ";
        if (v.type == Code("TEXT")) {
            for (char16_t c : v.text)
                out += c == 0 ? std::string("\\0") : c < 0x80 ? std::string(1, char(c)) : "?";
        } else if (v.type == Code("doub")) {
            char buffer[64];
            // 17 significant digits are enough to tell any two doubles apart.
            std::snprintf(buffer, sizeof buffer, "%.17g", v.real);
            out += buffer;
        } else {
            out += std::to_string(v.integer);
        }
        out += "\n";
    }
    return out;
}

// The one document of the process, created at the first call.
HostDocument& HostDocument::Current() {
    static HostDocument document;
    return document;
}

void HostDocument::Log(const char* format, ...) {
    if (!log)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(log, format, args);
    va_end(args);
    // Flushed after each message, so the log keeps its last lines even if the plug-in crashes the
    // process.
    std::fflush(log);
}

std::int64_t HostDocument::ElapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 started)
        .count();
}

// Prepares a record for a new run. Its address is kept, and so are pointers to members of this
// document, so both must outlive the plug-in's use of them.
void HostDocument::SetUpRecord(FilterRecord& r) {
    record = &r;
    std::memset(&r, 0, sizeof r);
    r.abortProc = &AbortProc;
    r.progressProc = &ProgressProc;
    r.parameters = parametersHandle;
    // These are 16-bit copies with the height first; the full values go into the big document
    // block below.
    r.imageSize = {std::int16_t(height), std::int16_t(width)};
    r.wholeSize = r.imageSize;
    r.planes = std::int16_t(planes());
    r.filterRect = {std::int16_t(filterRect.top), std::int16_t(filterRect.left),
                    std::int16_t(filterRect.bottom), std::int16_t(filterRect.right)};
    r.maxSpace = 1 << 30;
    r.haveMask = selection.empty() ? 0 : 1;
    r.autoMask = 1;
    r.imageMode = std::int16_t(bytesPerChannel == 2 ? kImageModeRGB48 : kImageModeRGB);
    // The rates are 16.16 fixed point, so 0x10000 is 1.0, one sample per pixel.
    r.inputRate = r.maskRate = 0x10000;
    r.colorServices = &ColorServicesProc;
    r.advanceState = &AdvanceStateProc;
    r.bufferProcs = &g_bufferProcs;
    r.handleProcs = &g_handleProcs;
    r.propertyProcs = &g_propertyProcs;
    r.displayPixels = &DisplayPixelsProc;
    r.platformData = &platform;
    // The case depends on alpha, then on the transparency lock, then on the selection. The lock
    // has no effect without alpha.
    const bool selected = !selection.empty();
    if (!hasAlpha)
        r.filterCase =
            selected ? kFilterCaseFlatImageWithSelection : kFilterCaseFlatImageNoSelection;
    else if (options.lockTransparency)
        r.filterCase = selected ? kFilterCaseProtectedTransparencyWithSelection
                                : kFilterCaseProtectedTransparencyNoSelection;
    else
        r.filterCase = selected ? kFilterCaseEditableTransparencyWithSelection
                                : kFilterCaseEditableTransparencyNoSelection;
    r.depth = bytesPerChannel * 8;
    // With alpha the colour planes count as layer planes beside one transparency plane; without it
    // they count as non-layer planes. The other group is 0.
    r.inLayerPlanes = r.outLayerPlanes = std::int16_t(hasAlpha ? colorPlanes : 0);
    r.inNonLayerPlanes = r.outNonLayerPlanes = std::int16_t(hasAlpha ? 0 : colorPlanes);
    r.inTransparencyMask = r.outTransparencyMask = hasAlpha ? 1 : 0;
    descriptorParameters.playInfo =
        std::int16_t(options.silent ? kDialogDontDisplay : kDialogDisplay);
    r.descriptorParameters = &descriptorParameters;
    r.sSPBasic = &g_basic;
    // Starting from a fresh block drops the rectangles and the 32-bit flag of an earlier run.
    big = HostBigDocument{};
    big.imageSize32 = {height, width};
    big.wholeSize32 = big.imageSize32;
    big.filterRect32 = filterRect;
    // Withholding the block forces the 16-bit rectangles, since UsesBig is then false.
    r.bigDocumentData = options.bits16Coordinates ? nullptr : &big;
    r.modalWait = &ModalWaitProc;
    r.messageBox = &MessageBoxProc;
    inBuffer.clear();
    outBuffer.clear();
    maskBuffer.clear();
    // Nothing is pending, so the first CommitOutput does not write output from an earlier run.
    committedOut = {};
}

HostRect32 HostDocument::InRect() const {
    return UsesBig() ? big.inRect32 : Widen(record->inRect);
}
HostRect32 HostDocument::OutRect() const {
    return UsesBig() ? big.outRect32 : Widen(record->outRect);
}
HostRect32 HostDocument::MaskRect() const {
    return UsesBig() ? big.maskRect32 : Widen(record->maskRect);
}

void HostDocument::CommitOutput() {
    // Like a real host, the document takes a filter's output only inside the filter rectangle.
    const HostRect32 o = committedOut;
    const HostRect32 r{std::max(o.top, filterRect.top), std::max(o.left, filterRect.left),
                       std::min(o.bottom, filterRect.bottom), std::min(o.right, filterRect.right)};
    if (Empty(r) || outBuffer.empty()) {
        committedOut = {};
        return;
    }
    // The range of planes includes both ends. Planes 0 to 2 at 2 bytes per channel copy 6 bytes
    // per pixel and leave a fourth plane alone.
    const int np = committedHi - committedLo + 1;
    // The buffer is laid out for the whole requested rectangle, so row length and offsets use o,
    // not the clipped r. If o starts at row 0 and r at row 20, reading starts at buffer row 20.
    const std::size_t row = std::size_t(o.right - o.left) * std::size_t(np * bytesPerChannel);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            std::memcpy(&pixels[(std::size_t(y) * width + x) * planes() * bytesPerChannel +
                                std::size_t(committedLo) * bytesPerChannel],
                        &outBuffer[std::size_t(y - o.top) * row +
                                   std::size_t(x - o.left) * np * bytesPerChannel],
                        std::size_t(np * bytesPerChannel));
    // Marks the output as taken, so a second call changes nothing.
    committedOut = {};
}

// Serves the rectangles now in the record. Pending output must be committed before this call. The
// data pointers it sets stay valid until the next Deliver or SetUpRecord.
bool HostDocument::Deliver() {
    FilterRecord& r = *record;
    const int bpc = bytesPerChannel, np = planes();
    const HostRect32 in = InRect(), out = OutRect(), mask = MaskRect();
    // Only the whole part of the rate counts, and it is at least 1: 0x18000 acts as 1.
    const int rate = std::max(1, r.inputRate >> 16);
    // The input rectangle is in scaled coordinates, so its limits are rounded up. A width of 101
    // at rate 2 gives 51 columns, and the last one, 50, reads pixel 100.
    const int sw = (width + rate - 1) / rate, sh = (height + rate - 1) / rate;
    Log("advance in %d,%d,%d,%d planes %d-%d rate %d; out %d,%d,%d,%d planes %d-%d; mask "
        "%d,%d,%d,%d\n",
        in.left, in.top, in.right, in.bottom, r.inLoPlane, r.inHiPlane, rate, out.left, out.top,
        out.right, out.bottom, r.outLoPlane, r.outHiPlane, mask.left, mask.top, mask.right,
        mask.bottom);
    // Plane numbers are checked only when the rectangle is not empty, so unused plane fields may
    // hold anything.
    const bool inOk = Empty(in) || (Inside(in, sw, sh) && r.inLoPlane >= 0 &&
                                    r.inLoPlane <= r.inHiPlane && r.inHiPlane < np);
    const bool outOk = Empty(out) || (Inside(out, width, height) && r.outLoPlane >= 0 &&
                                      r.outLoPlane <= r.outHiPlane && r.outHiPlane < np);
    const bool maskOk = Empty(mask) || Inside(mask, width, height);
    // Cleared before the checks, so a refused request leaves null pointers instead of old buffers.
    r.inData = r.outData = r.maskData = nullptr;
    inBuffer.clear();
    outBuffer.clear();
    maskBuffer.clear();
    if (!inOk || !outOk || !maskOk) {
        Log("advance refused: outside the document\n");
        return false;
    }
    if (!Empty(in)) {
        const int n = r.inHiPlane - r.inLoPlane + 1;
        const std::size_t row = std::size_t(in.right - in.left) * std::size_t(n * bpc);
        inBuffer.assign(row * std::size_t(in.bottom - in.top), 0);
        // Takes every rate-th pixel of every rate-th row, without averaging.
        for (int y = in.top; y < in.bottom; ++y)
            for (int x = in.left; x < in.right; ++x)
                std::memcpy(
                    &inBuffer[std::size_t(y - in.top) * row + std::size_t(x - in.left) * n * bpc],
                    &pixels[(std::size_t(y) * rate * width + std::size_t(x) * rate) * np * bpc +
                            std::size_t(r.inLoPlane) * bpc],
                    std::size_t(n * bpc));
        r.inData = inBuffer.data();
        r.inRowBytes = std::int32_t(row);
    }
    if (!Empty(out)) {
        const int n = r.outHiPlane - r.outLoPlane + 1;
        const std::size_t row = std::size_t(out.right - out.left) * std::size_t(n * bpc);
        outBuffer.assign(row * std::size_t(out.bottom - out.top), 0);
        // The output starts as the present document, so pixels the plug-in does not touch are
        // committed unchanged.
        for (int y = out.top; y < out.bottom; ++y)
            for (int x = out.left; x < out.right; ++x)
                std::memcpy(&outBuffer[std::size_t(y - out.top) * row +
                                       std::size_t(x - out.left) * n * bpc],
                            &pixels[(std::size_t(y) * width + x) * np * bpc +
                                    std::size_t(r.outLoPlane) * bpc],
                            std::size_t(n * bpc));
        r.outData = outBuffer.data();
        r.outRowBytes = std::int32_t(row);
        // Remembered here because the plug-in overwrites the record with its next request before
        // this buffer is committed.
        committedOut = out;
        committedLo = r.outLoPlane;
        committedHi = r.outHiPlane;
    }
    if (!Empty(mask)) {
        const std::size_t row = std::size_t(mask.right - mask.left);
        // The mask has one byte per pixel whatever the channel depth. Without a selection it stays
        // at 255 throughout.
        maskBuffer.assign(row * std::size_t(mask.bottom - mask.top), 255);
        if (!selection.empty())
            for (int y = mask.top; y < mask.bottom; ++y)
                std::memcpy(&maskBuffer[std::size_t(y - mask.top) * row],
                            &selection[std::size_t(y) * width + mask.left], row);
        r.maskData = maskBuffer.data();
        r.maskRowBytes = std::int32_t(row);
    }
    return true;
}

}  // namespace pigmora::standin
