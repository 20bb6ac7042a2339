// The plug-in link between two processes: a forked child plays the plug-in and serves the
// application's pixel requests. "link/request14" reports round trips of request 14 and its
// answer (the megapixel column counts thousands of round trips, so its rate is thousands
// of round trips per second); "link/read16/4000x3000" reads a 16-bit RGB image of that size in
// 500-pixel tiles through an "In" segment as the remote host adapter does (the megapixel
// column counts megabytes moved, so its rate is MB/s).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "bench/Bench.h"
#include "image/KVImageBuffer.h"
#include "ipc/ClientProxy.h"
#include "ipc/SharedBuffer.h"
#include "remotehost/Messages.h"

namespace pigmora::bench {
namespace {

// The plug-in's end in the child: its channel, then the application's once it exists.
class ChildPlugin : public ProxyBase {
public:
    ChildPlugin(const std::string& proxy, int ownPid) {
        name = proxy;
        outgoing = std::make_shared<ProxyChannel>(requestQueueName(ownPid),
                                                  responseQueueName(ownPid), true);
    }
    void Serve(int applicationPid) {
        for (int i = 0; i < 5000 && !incoming; ++i) {
            try {
                incoming = std::make_shared<ProxyChannel>(requestQueueName(applicationPid),
                                                          responseQueueName(applicationPid), false);
            } catch (const std::exception&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        std::unique_ptr<SharedBuffer> segment;
        registerHandler(kMsgReadScaledInputPixels, [&](msgBase* m) {
            const auto& q = *reinterpret_cast<msgReadScaledInputPixels*>(m);
            msgReadScaledInputPixelsResponse answer;
            if (q.rect.bottom > q.rect.top) {
                const std::string segmentName = NameFromField(q.segmentName);
                if (!segment || q.reopen || segment->name != segmentName) {
                    if (segment) {
                        segment->name = segmentName;
                        segment->mapSegment();
                    } else {
                        segment = std::make_unique<SharedBuffer>(segmentName);
                    }
                }
                const std::size_t row =
                    std::size_t(q.rect.right - q.rect.left) * q.channels * q.bytesPerChannel;
                for (int y = 0; y < q.rect.bottom - q.rect.top; ++y)
                    std::memset(segment->data() + std::size_t(y) * q.rowBytes, y & 0x7f, row);
            }
            sendResponse(&answer, sizeof answer);
        });
        for (;;)
            if (!processIncomingRequest())
                std::this_thread::yield();
    }
};

// Runs f against a plug-in child; the child is killed afterwards and every name removed.
template <typename F>
CaseResult WithChildPlugin(F f) {
    const std::string proxy = "9" + std::to_string(::getpid() % 10000);
    const int parent = int(::getpid());
    int ready[2];
    if (::pipe(ready) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ChildPlugin plugin(proxy, int(::getpid()));
        const char c = 1;
        (void)!::write(ready[1], &c, 1);
        plugin.Serve(parent);
        ::_exit(0);
    }
    char c;
    (void)!::read(ready[0], &c, 1);
    ::close(ready[0]);
    ::close(ready[1]);
    CaseResult result;
    {
        ClientProxy app(proxy, int(child));
        result = f(app, proxy);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    for (const std::string prefix : {"kvipcreq", "kvipcrsp"})
        KV_message_queue::remove(prefix + proxy + std::to_string(child));
    return result;
}

CaseResult RoundTrips(const std::string&, int, int repeat) {
    return WithChildPlugin([repeat](ClientProxy& app, const std::string&) {
        constexpr int kTrips = 20000;
        msgReadScaledInputPixels empty;  // an empty rectangle: the answer alone
        return Time(kTrips / 1e3, repeat, [&] {
            for (int i = 0; i < kTrips; ++i)
                app.request<msgReadScaledInputPixels, msgReadScaledInputPixelsResponse>(empty);
        });
    });
}

CaseResult TiledRead(const std::string&, int, int repeat) {
    return WithChildPlugin([repeat](ClientProxy& app, const std::string& proxy) {
        KVImageBuffer image(Rect(0, 0, 4000, 3000), 2, 3);
        const double megabytes = double(image.rowBytes) * 3000 / 1e6;
        return Time(megabytes, repeat, [&] {
            SharedBuffer segment("In", proxy, 500 * image.rowBytes);
            bool first = true;
            for (const Rect& tile : image.rect.SplitIntoTiles(500)) {
                msgReadScaledInputPixels request;
                request.rect = WireRect::From(tile);
                request.reopen = first ? 1 : 0;
                request.rowBytes = image.rowBytes;
                request.bytesPerChannel = 2;
                request.channels = 3;
                CopyNameToField(segment.name, request.segmentName);
                first = false;
                app.request<msgReadScaledInputPixels, msgReadScaledInputPixelsResponse>(request);
                const std::size_t row = std::size_t(tile.Width()) * image.pixelBytes;
                for (int y = tile.y0; y < tile.y1; ++y)
                    std::memcpy(image.PixelAddress(tile.x0, y),
                                segment.data() + std::size_t(y - tile.y0) * image.rowBytes, row);
            }
        });
    });
}

struct Registrar {
    Registrar() {
        Register({"link/request14", "", 1, RoundTrips});
        Register({"link/read16/4000x3000", "", 1, TiledRead});
    }
} registrar;

}  // namespace
}  // namespace pigmora::bench
