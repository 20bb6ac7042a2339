// A plug-in in the test process: its endpoint, a serving thread that answers the
// application's pixel, mask, output, colour and progress requests from a generated document,
// and a record of every request it served. Posts and the plug-in's own requests are made from
// the test's thread.
#pragma once

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "ipc/SharedBuffer.h"
#include "remotehost/Messages.h"
#include "support/FakePluginEndpoint.h"

namespace pigmora::test {

// One request as it arrived. Messages that carry no rectangle, segment or row size leave those
// entries empty or zero; the posts store their image id and result in rect instead.
struct ServedRequest {
    int selector = 0;
    Rect rect;
    std::string segment;
    int reopen = 0;
    int rowBytes = 0;
};

// The On... handlers run on the serving thread, while the test sets the fields and reads the
// records from its own. Most settings are plain fields without a lock, so set them before Connect
// or while no request is in progress. Results written by a handler, such as written, are ready
// once its response has arrived.
class FakePluginHost {
public:
    // The document: width x height, channels of bytesPerChannel, value(x, y, c).
    int bytesPerChannel = 1;
    int channels = 3;
    Rect imageRect{0, 0, 64, 48};
    bool hasMask = false;
    int sourceResult = 0;   // 15's result
    int maskResult = 0;     // 17's result
    // A failing result does not stop the rows from being collected in written.
    int writeResult = 0;    // 19's result
    int correctResult = 0;  // 30's result
    // Atomic because the test may set it while the serving thread is answering progress requests.
    std::atomic<bool> abort{false};
    static int Value(int x, int y, int c, int full) {
        // The modulus is full + 1, so full itself can occur. For x = 30, y = 10, c = 2 the sum is
        // 210 + 130 + 58 = 398, which gives 142 at 8 bits and stays 398 at 16.
        return (x * 7 + y * 13 + c * 29) % (full + 1);
    }
    int Full() const { return bytesPerChannel == 2 ? 32768 : 255; }

    FakePluginHost(const std::string& proxyName, int pluginPid) : endpoint(proxyName, pluginPid) {}
    // The thread must be joined before the members go, since destroying a joinable std::thread
    // terminates the process.
    ~FakePluginHost() { StopServing(); }

    // Once the application's end exists.
    void Connect() {
        // The channel is opened and the handlers are registered before the thread starts, so the
        // first request finds its handler and the registrations never change under the loop.
        endpoint.ConnectToApplication();
        endpoint.registerHandler(kMsgReadScaledInputPixels, [this](msgBase* m) { OnRead(m); });
        endpoint.registerHandler(kMsgReadScaledMaskPixels, [this](msgBase* m) { OnMask(m); });
        endpoint.registerHandler(kMsgWriteOutputPixels, [this](msgBase* m) { OnWrite(m); });
        endpoint.registerHandler(kMsgConvertColor, [this](msgBase* m) { OnConvert(m); });
        endpoint.registerHandler(kMsgColorCorrect, [this](msgBase* m) { OnCorrect(m); });
        endpoint.registerHandler(kMsgProgressAndAbort, [this](msgBase* m) { OnProgress(m); });
        // These are posts: they are recorded and get no response.
        for (const int post : {int(kMsgOK), int(kMsgCancel), int(kMsgFinishedRendering)})
            endpoint.registerHandler(post, [this](msgBase* m) {
                // 21 keeps its image and result in the rectangle's first two fields.
                const auto* f = reinterpret_cast<msgFinishedRendering*>(m);
                Record(m->selector, WireRect{f->imageID, f->result, 0, 0}, "", 0, 0);
            });
        // Set before the thread starts, or the loop could see false and end at once.
        serving = true;
        server = std::thread([this] {
            while (serving) {
                // An exception leaving the thread function would terminate the test program, so a
                // failed request is dropped and the loop goes on.
                try {
                    if (!endpoint.processIncomingRequest())
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                } catch (const std::exception&) {
                }
            }
        });
    }
    // May be called again, or without Connect, because the join is skipped when there is no
    // running thread. The segments are released after the join, since the handlers use them until
    // then.
    void StopServing() {
        serving = false;
        if (server.joinable())
            server.join();
        opened.clear();
    }

    template <class Msg>
    void Post(const Msg& m) {
        endpoint.post(m);
    }

    // A negative selector returns every request. The result is a copy in the order served, so it
    // can be examined while more arrive.
    std::vector<ServedRequest> Served(int selector) {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<ServedRequest> out;
        for (const ServedRequest& r : served)
            if (selector < 0 || r.selector == selector)
                out.push_back(r);
        return out;
    }
    std::vector<int> selectorsSeen() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int> out;
        for (const ServedRequest& r : served)
            out.push_back(r.selector);
        return out;
    }
    std::vector<unsigned char> written;  // rows of the last write, tightly packed
    std::vector<int> progressDone;
    // Added to each component by OnConvert, so a converted colour can be told from the one sent.
    std::uint16_t convertedOffset = 1;

    FakePluginEndpoint endpoint;

private:
    // One opened segment per field, remapped by the reopen rule.
    SharedBuffer& Open(int field, const std::string& name, bool reopen) {
        // Each field number keeps its own mapping between requests, so alternating reads and
        // writes do not displace each other's segment.
        auto it = opened.find(field);
        if (it == opened.end())
            return *(opened[field] = std::make_unique<SharedBuffer>(name));
        // The reopen flag forces a new mapping even under the same name, because the name alone
        // cannot show that the memory behind it was replaced.
        if (reopen || it->second->name != name) {
            // mapSegment takes no argument, so the new name has to be in place before the call.
            it->second->name = name;
            it->second->mapSegment();
        }
        return *it->second;
    }
    // The handlers record before they respond, so a caller that has its answer finds the request
    // in Served.
    void Record(int selector, const WireRect& rect, const char* name, int reopen, int rowBytes) {
        std::lock_guard<std::mutex> lock(mutex);
        served.push_back({selector, rect.ToRect(), NameFromField(name), reopen, rowBytes});
    }
    void OnRead(msgBase* m) {
        const auto& q = *reinterpret_cast<msgReadScaledInputPixels*>(m);
        Record(q.selector, q.rect, q.segmentName, q.reopen, q.rowBytes);
        msgReadScaledInputPixelsResponse answer;
        answer.value = sourceResult;
        // A non-zero result is answered without opening or filling the segment.
        if (sourceResult == 0) {
            SharedBuffer& seg = Open(14, NameFromField(q.segmentName), q.reopen);
            const Rect r = q.rect.ToRect();
            for (int y = r.y0; y < r.y1; ++y)
                for (int x = r.x0; x < r.x1; ++x)
                    for (int c = 0; c < q.channels; ++c) {
                        // Offsets count from the corner of the requested rectangle. With a corner
                        // at (10, 5), three 8-bit channels and 64-byte rows, channel 1 of pixel
                        // (12, 6) lies at 64 + 2 * 3 + 1 = 71.
                        const std::size_t at =
                            std::size_t(y - r.y0) * q.rowBytes +
                            std::size_t((x - r.x0) * q.channels + c) * q.bytesPerChannel;
                        // The value depends on the requested coordinates and not on the offset, so
                        // overlapping rectangles agree where they meet. The range comes from the
                        // document's depth, which must match the depth in the request.
                        const int v = Value(x, y, c, Full());
                        if (q.bytesPerChannel == 2) {
                            const std::uint16_t w = std::uint16_t(v);
                            std::memcpy(seg.data() + at, &w, 2);
                        } else {
                            seg.data()[at] = char(v);
                        }
                    }
        }
        // Sent last: the response tells the application that the pixels are in the segment.
        endpoint.sendResponse(&answer, sizeof answer);
    }
    void OnMask(msgBase* m) {
        const auto& q = *reinterpret_cast<msgReadScaledMaskPixels*>(m);
        Record(q.selector, q.rect, q.segmentName, q.reopen, q.rowBytes);
        msgReadScaledMaskPixelsResponse answer;
        answer.result = maskResult;
        // Without a mask the answer still carries maskResult, so delivered is what shows that
        // pixels were written.
        if (hasMask && maskResult == 0) {
            SharedBuffer& seg = Open(16, NameFromField(q.segmentName), q.reopen);
            const Rect r = q.rect.ToRect();
            for (int y = r.y0; y < r.y1; ++y)
                for (int x = r.x0; x < r.x1; ++x) {
                    const std::size_t at = std::size_t(y - r.y0) * q.rowBytes +
                                           std::size_t(x - r.x0) * q.bytesPerChannel;
                    // The mask has one channel and uses the same pattern as colour channel 0.
                    const int v = Value(x, y, 0, Full());
                    if (q.bytesPerChannel == 2) {
                        const std::uint16_t w = std::uint16_t(v);
                        std::memcpy(seg.data() + at, &w, 2);
                    } else {
                        seg.data()[at] = char(v);
                    }
                }
            answer.delivered = 1;
        }
        endpoint.sendResponse(&answer, sizeof answer);
    }
    void OnWrite(msgBase* m) {
        const auto& q = *reinterpret_cast<msgWriteOutputPixels*>(m);
        Record(q.selector, q.rect, q.segmentName, q.reopen, q.rowBytes);
        SharedBuffer& seg = Open(18, NameFromField(q.segmentName), q.reopen);
        const Rect r = q.rect.ToRect();
        // The pixel bytes of a row, without its padding: ten pixels of three 16-bit channels take
        // 60 bytes even if rowBytes is 64.
        const std::size_t row = std::size_t(r.Width()) * q.channels * q.bytesPerChannel;
        // The whole rows the message describes must lie inside the segment.
        written.clear();
        // If they do not, written stays empty and the response is sent all the same.
        if (std::size_t(r.Height()) * std::size_t(q.rowBytes) <= seg.mappedSize())
            for (int y = 0; y < r.Height(); ++y)
                written.insert(written.end(), seg.data() + std::size_t(y) * q.rowBytes,
                               seg.data() + std::size_t(y) * q.rowBytes + row);
        msgWriteOutputPixelsResponse answer;
        answer.value = writeResult;
        endpoint.sendResponse(&answer, sizeof answer);
    }
    void OnConvert(msgBase* m) {
        // A copy of the request, changed and sent back whole as the response.
        auto q = *reinterpret_cast<msgConvertColor*>(m);
        Record(q.selector, WireRect{}, "", 0, 0);
        for (auto& c : q.components)
            c = std::uint16_t(c + convertedOffset);
        endpoint.sendResponse(&q, sizeof q);
    }
    void OnCorrect(msgBase* m) {
        const auto& q = *reinterpret_cast<msgColorCorrect*>(m);
        Record(q.selector, q.rect, q.sourceName, q.sourceReopen, q.rowBytes);
        if (correctResult == 0) {
            SharedBuffer& src = Open(29, NameFromField(q.sourceName), q.sourceReopen);
            const Rect r = q.rect.ToRect();
            for (int y = 0; y < r.Height(); ++y)
                for (int x = 0; x < r.Width(); ++x) {
                    char* p =
                        src.data() + std::size_t(y) * q.rowBytes + std::size_t(x) * q.pixelBytes;
                    // In place, the colour channels are inverted, 200 becoming 55, and a following
                    // alpha byte is left alone.
                    if (q.inPlace) {
                        for (int c = 0; c < q.colorChannels; ++c)
                            p[c] = char(255 - static_cast<unsigned char>(p[c]));
                    } else {
                        SharedBuffer& dst =
                            Open(30, NameFromField(q.destinationName), q.destinationReopen);
                        // The destination is packed at four bytes a pixel with no row padding: in
                        // a width of 10, pixel (3, 2) starts at (2 * 10 + 3) * 4 = 92.
                        char* d = dst.data() + (std::size_t(y) * r.Width() + x) * 4;
                        // The first and third channels trade places, and alpha is taken from just
                        // after the colour channels, or is 255 if there is none.
                        d[0] = p[2];
                        d[1] = p[1];
                        d[2] = p[0];
                        d[3] = q.hasAlpha ? p[q.colorChannels] : char(255);
                    }
                }
        }
        msgColorCorrectResponse answer;
        answer.value = correctResult;
        endpoint.sendResponse(&answer, sizeof answer);
    }
    void OnProgress(msgBase* m) {
        auto q = *reinterpret_cast<msgProgressAndAbort*>(m);
        {
            // This lock ends before Record takes the same mutex; holding it across the call would
            // deadlock.
            std::lock_guard<std::mutex> lock(mutex);
            progressDone.push_back(q.done);
        }
        Record(q.selector, WireRect{}, "", 0, 0);
        // Read anew for each request, so setting abort takes effect at the next progress message.
        q.abort = abort ? 1 : 0;
        endpoint.sendResponse(&q, sizeof q);
    }

    // Guards served and progressDone. The opened map needs no lock: the serving thread uses it,
    // and StopServing clears it after the join.
    std::mutex mutex;
    std::vector<ServedRequest> served;
    std::map<int, std::unique_ptr<SharedBuffer>> opened;
    std::thread server;
    std::atomic<bool> serving{false};
};

}  // namespace pigmora::test
