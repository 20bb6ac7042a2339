// In-process fixture: the plug-in's global object served by the stand-in host's document and
// procedures, with the application's channel in this process. A request is handed to the
// plug-in's dispatch as the 768-byte slot the link carries; its answer is read back from the
// application channel's response queue.
#pragma once

#include <unistd.h>

#include <cstring>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "plugin/FilterGlobals.h"
#include "remotehost/Messages.h"
#include "support/FakePluginEndpoint.h"
#include "tools/standinhost/HostDocument.h"

namespace pigmora::test {

struct TestGlobals : FilterGlobals {
    using ProxyBase::incoming;
    using ProxyBase::name;
    using ProxyBase::outgoing;
    using ProxyBase::remotePid;
    using ServerProxy::childPid;
    using ServerProxy::linked;
};

class PluginFixture : public ::testing::Test {
protected:
    standin::HostDocument& host = standin::HostDocument::Current();
    FilterRecord record{};
    std::unique_ptr<TestGlobals> g;
    std::shared_ptr<ProxyChannel> app;

    void SetUp() override {
        ResetPluginState();
        host.log = nullptr;
        host.options = standin::HostOptions{};
        host.options.silent = true;
        host.selection.clear();
        MakeDocument(8, 6, 1, false);
        g = std::make_unique<TestGlobals>();
        // Test processes run side by side: the link's name carries this process's id.
        g->name = "8" + std::to_string(::getpid() % 100000);
        app = std::make_shared<ProxyChannel>("kvipcreq" + g->name + "app",
                                             "kvipcrsp" + g->name + "app", true);
        g->incoming = app;
    }
    void TearDown() override {
        g.reset();
        app.reset();
        ResetPluginState();
    }

    // A document of w x h with 3 colour planes (and transparency) of bpc bytes; values from
    // Value(); the record is set up anew.
    void MakeDocument(int w, int h, int bpc, bool alpha) {
        host.width = w;
        host.height = h;
        host.bytesPerChannel = bpc;
        host.hasAlpha = alpha;
        host.pixels.assign(std::size_t(w) * h * host.planes() * bpc, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < host.planes(); ++c)
                    SetPixel(x, y, c, Value(x, y, c, bpc));
        host.filterRect = {0, 0, h, w};
        host.SetUpRecord(record);
        host.big.PluginUsing32BitCoordinates = 1;
        State().record = &record;
    }
    static int Value(int x, int y, int c, int bpc) {
        return (x * 31 + y * 17 + c * 53) % (bpc == 1 ? 256 : 32769);
    }
    int Pixel(int x, int y, int c) const {
        int v = 0;
        std::memcpy(&v,
                    &host.pixels[((std::size_t(y) * host.width + x) * host.planes() + c) *
                                 host.bytesPerChannel],
                    std::size_t(host.bytesPerChannel));
        return v;
    }
    void SetPixel(int x, int y, int c, int v) {
        std::memcpy(&host.pixels[((std::size_t(y) * host.width + x) * host.planes() + c) *
                                 host.bytesPerChannel],
                    &v, std::size_t(host.bytesPerChannel));
    }

    template <class Resp, class Req>
    Resp Serve(const Req& request) {
        alignas(8) char slot[kMessageBytes] = {};
        std::memcpy(slot, &request, sizeof request);
        g->handleRequest(reinterpret_cast<msgBase*>(slot));
        alignas(8) char answer[kMessageBytes] = {};
        EXPECT_TRUE(app->receive(answer, sizeof answer, 2000));
        Resp out;
        std::memcpy(static_cast<void*>(&out), answer, sizeof out);
        return out;
    }
};

}  // namespace pigmora::test
