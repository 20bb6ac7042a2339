// The host plug-in's pixel handlers in this process, over the stand-in host's document, with
// the application's channel beside them: the requests of a whole 4000 x 3000 RGB document in
// the application's 500-pixel tiles. "plugin/read14/16bit" copies the host's rows as they are,
// "plugin/read14/16to8" converts them to 8 bits, "plugin/write18/layer" writes 3-channel
// results into a layer's 4 planes, keeping its transparency. The megapixel column counts the
// document's pixels; the time includes the stand-in host's own delivery and take-over of the
// rectangles (a copy each way), as a host's would.
#include <unistd.h>

#include <cstring>

#include "bench/Bench.h"
#include "ipc/SharedBuffer.h"
#include "plugin/FilterGlobals.h"
#include "remotehost/Messages.h"
#include "tools/standinhost/HostDocument.h"

namespace pigmora::bench {
namespace {

constexpr int kWidth = 4000, kHeight = 3000, kTile = 500;

struct BenchGlobals : FilterGlobals {
    using ProxyBase::incoming;
    using ProxyBase::name;
};

// The plug-in's state for one document, and the application's end of the link.
class PluginBench {
public:
    PluginBench(int bytesPerChannel, bool alpha) {
        ResetPluginState();
        host.log = nullptr;
        host.options = standin::HostOptions{};
        host.options.silent = true;
        host.width = kWidth;
        host.height = kHeight;
        host.bytesPerChannel = bytesPerChannel;
        host.hasAlpha = alpha;
        host.pixels.assign(std::size_t(kWidth) * kHeight * host.planes() * bytesPerChannel, 0);
        for (std::size_t i = 0; i < host.pixels.size(); ++i)
            host.pixels[i] = std::uint8_t(i * 7 + i / 4093);
        host.filterRect = {0, 0, kHeight, kWidth};
        host.SetUpRecord(record);
        host.big.PluginUsing32BitCoordinates = 1;
        State().record = &record;
        g = std::make_unique<BenchGlobals>();
        g->name = "7" + std::to_string(::getpid() % 100000);
        app = std::make_shared<ProxyChannel>("kvipcreq" + g->name + "bench",
                                             "kvipcrsp" + g->name + "bench", true);
        g->incoming = app;
    }
    ~PluginBench() {
        g.reset();
        app.reset();
        ResetPluginState();
    }

    template <class Req>
    void Serve(const Req& request) {
        alignas(8) char slot[kMessageBytes] = {};
        std::memcpy(slot, &request, sizeof request);
        g->handleRequest(reinterpret_cast<msgBase*>(slot));
        alignas(8) char answer[kMessageBytes];
        app->receive(answer, sizeof answer, 2000);
    }

    // Every tile of the document through a request made by `make`, over one segment.
    template <class Req, class Make>
    CaseResult Tiles(int repeat, const char* prefix, int segmentPixelBytes, Make make) {
        SharedBuffer segment(prefix, g->name, kTile * kTile * segmentPixelBytes);
        std::memset(segment.data(), 0x40, segment.mappedSize());
        const double megapixels = double(kWidth) * kHeight / 1e6;
        return Time(megapixels, repeat, [&] {
            for (const Rect& tile : Rect(0, 0, kWidth, kHeight).SplitIntoTiles(kTile)) {
                Req request = make(tile);
                request.rect = WireRect::From(tile);
                request.rowBytes = tile.Width() * segmentPixelBytes;
                CopyNameToField(segment.name, request.segmentName);
                Serve(request);
            }
        });
    }

    standin::HostDocument& host = standin::HostDocument::Current();
    FilterRecord record{};
    std::unique_ptr<BenchGlobals> g;
    std::shared_ptr<ProxyChannel> app;
};

// The 16-bit document read as it is (segmentBytes 2) or converted to 8 bits (1).
CaseResult Read(int repeat, int segmentBytes) {
    PluginBench b(2, false);
    return b.Tiles<msgReadScaledInputPixels>(repeat, "In", segmentBytes * 3, [&](const Rect&) {
        msgReadScaledInputPixels q;
        q.bytesPerChannel = segmentBytes;
        q.channels = 3;
        q.convertTo8Bit = segmentBytes == 1;
        return q;
    });
}

CaseResult WriteLayer(const std::string&, int, int repeat) {
    PluginBench b(1, true);
    return b.Tiles<msgWriteOutputPixels>(repeat, "OutData", 3, [](const Rect&) {
        msgWriteOutputPixels q;
        q.bytesPerChannel = 1;
        q.channels = 3;
        q.colorChannels = 3;
        return q;
    });
}

struct Registrar {
    Registrar() {
        Register({"plugin/read14/16bit", "", 1,
                  [](const std::string&, int, int repeat) { return Read(repeat, 2); }});
        Register({"plugin/read14/16to8", "", 1,
                  [](const std::string&, int, int repeat) { return Read(repeat, 1); }});
        Register({"plugin/write18/layer", "", 1, WriteLayer});
    }
} registrar;

}  // namespace
}  // namespace pigmora::bench
