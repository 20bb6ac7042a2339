// The stand-in host's document and the services it offers a filter plug-in through the
// filter record: pixel delivery by advanceState (only rectangles and planes inside the
// document; every buffer exactly as large as it must be, so a write outside it is caught by
// the sanitizers), handles, properties, colour services, display pixels, scripting
// descriptors, the modal wait and message boxes. Every call is logged. One document and one
// plug-in call at a time: the services are plain C procedures over this one object.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugin/HostInterface.h"

namespace pigmora::standin {

struct DescriptorValue {
    std::uint32_t type = 0;  // 'TEXT', 'long', 'doub', 'bool'
    std::int32_t integer = 0;
    double real = 0.0;
    std::u16string text;
};
struct Descriptor {
    std::vector<std::pair<std::uint32_t, DescriptorValue>> entries;
    DescriptorValue* Find(std::uint32_t key);
};

struct HostOptions {
    bool silent = false;
    bool noColorServices = false;
    bool bits16Coordinates = false;
    bool automationHelper = false;
    bool lockTransparency = false;
    int enterAfterMs = -1;
    int abortAfterMs = -1;
    // The abort answers yes once this file exists (none: empty), so that a test can say when.
    std::string abortWhenFile;
};

class HostDocument {
public:
    static HostDocument& Current();

    // The document: width x height, colour planes of 1 or 2 bytes (16-bit values 0..32768),
    // optional transparency plane; an optional 8-bit selection of the same size.
    int width = 0, height = 0, bytesPerChannel = 1, colorPlanes = 3;
    bool hasAlpha = false;
    std::vector<std::uint8_t> pixels;  // interleaved, planes() per pixel
    std::vector<std::uint8_t> selection;
    HostRect32 filterRect{};
    std::string documentName;
    HostOptions options;
    FILE* log = stderr;

    int planes() const { return colorPlanes + (hasAlpha ? 1 : 0); }
    // Fills the record for one run; parameters and descriptor are handed in and taken back.
    void SetUpRecord(FilterRecord& record);
    // Takes the output written since the last call into the document.
    void CommitOutput();
    // What the host delivers for the record's current requests; false when a request lies
    // outside the document.
    bool Deliver();
    void Log(const char* format, ...);
    std::int64_t ElapsedMs() const;

    FilterRecord* record = nullptr;
    HostBigDocument big{};
    HostPlatformData platform{};
    HostDescriptorParameters descriptorParameters{};
    HostHandle parametersHandle = nullptr;
    // Shows the wait notice in a window while the wait runs (the program's, with Qt); none:
    // the wait runs without one. Returns the notice's OK command or 0, as modalWait does.
    std::function<std::int16_t(const HostWaitNotice&, void*, HostTickProc)> waitWindow;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

private:
    HostRect32 InRect() const;
    HostRect32 OutRect() const;
    HostRect32 MaskRect() const;
    std::vector<std::uint8_t> inBuffer, outBuffer, maskBuffer;
    HostRect32 committedOut{};
    int committedLo = 0, committedHi = -1;
};

// Handles as the host makes them (a master pointer and a size).
HostHandle NewHandle(std::int32_t size);
void DisposeHandle(HostHandle handle);
std::int32_t HandleSize(HostHandle handle);
HostHandle DescriptorToHandle(const Descriptor& d);
Descriptor HandleToDescriptorValue(HostHandle handle);
// One line per entry: the key's four characters, the type's four characters, the value.
std::string DescribeDescriptor(const Descriptor& d);

}  // namespace pigmora::standin
