// The server mode end to end inside the test process: a fake plug-in drives HostSession
// through a whole filter run, and nothing of the link is left in /dev/shm afterwards.
#include <unistd.h>

#include <QSettings>
#include <future>

#include <gtest/gtest.h>

#include "app/HostSession.h"
#include "filter/FilterFactory.h"
#include "filter/GeneralFilter.h"
#include "remotehost/ParameterBlob.h"
#include "remotehost/RemoteHostAdapter.h"
#include "render/Pigmora.h"
#include "support/FakePluginHost.h"
#include "tests/app/AppTestSupport.h"
#include "tests/render/TestMedium.h"

namespace pigmora {
namespace {

using test::FakePluginHost;
using test::ProcessUntil;
using test::ShmNamesWith;

// Adds the plug-in's side of a conversation to the session frame: requests that wait for their
// answer while the session keeps working on this thread.
class HostSessionServerTest : public test::SessionTestFrame {
protected:
    // The plug-in's request, answered by the session's pump while this thread runs events.
    template <class Req, class Resp>
    std::shared_ptr<Resp> PluginRequest(FakePluginHost& host, const Req& m) {
        // The request blocks until it is answered, and the answer needs the events of this thread.
        // Made directly from here it would wait for itself, so it runs on another thread.
        auto pending =
            std::async(std::launch::async, [&] { return host.endpoint.request<Req, Resp>(m); });
        EXPECT_TRUE(ProcessUntil(
            [&] {
                // A wait of zero only asks whether the answer is there and gives the thread back
                // to the event loop.
                return pending.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
            },
            20000));
        // The other thread uses host and m by reference; get() returns only when it is done with
        // them.
        return pending.get();
    }

    // Held as a member so that it lasts for the whole test, which picks this medium by its code.
    test::TestMediumRegistration medium_;
};

TEST_F(HostSessionServerTest, APluginDrivesAWholeRunAndNothingIsLeft) {
    // The process id keeps the names of parallel runs apart, so the search at the end finds only
    // what this run left.
    const std::string proxy = "6" + std::to_string(::getpid());
    // The parent serves as the plug-in's process: it has a real id that differs from this one.
    const int pluginPid = int(::getppid());
    {
        auto host = std::make_unique<FakePluginHost>(proxy, pluginPid);
        auto session = test::StartSession("PigmoraServerTest", "server", out_, err_,
                                          {"-server:" + QString::fromStdString(proxy),
                                           "-clientpid:" + QString::number(pluginPid)});
        // The host object is there before the session starts, but it connects only once the
        // session has its adapter.
        ASSERT_TRUE(ProcessUntil([&] { return session->HostAdapter() != nullptr; }));
        host->Connect();
        EXPECT_EQ((PluginRequest<msgPing, msgPingResponse>(*host, msgPing{})->selector), 1);

        msgSessionInfo info;
        host->Post(info);
        msgImageInfo image;
        image.imageID = 1;
        image.bytesPerChannel = 1;
        // All three rectangles are the same, so the image fills the document and no offset comes
        // into play.
        image.imageRect = image.documentRect = image.filterRect = WireRect::From(host->imageRect);
        image.colorChannels = 3;
        host->Post(image);
        ParameterMap parameters = GeneralFilter::Instance()->parameters;
        parameters.insert("FiMO"_key, int(test::kTestMediumCode));
        const std::vector<char> blob = EncodeParameterBlob(parameters);
        {
            // The segment is sized and filled before the message that names it goes out, and the
            // block keeps it alive until the reply has come.
            SharedBuffer setParams("SetParams", std::to_string(pluginPid),
                                   std::int32_t(blob.size()));
            std::memcpy(setParams.data(), blob.data(), blob.size());
            msgSetParameters m;
            CopyNameToField(setParams.name, m.segmentName);
            PluginRequest<msgSetParameters, msgSetParametersResponse>(*host, m);
            // Read and left to the plug-in, whose segment it is.
            EXPECT_TRUE(test::ShmNameExists(setParams.name));
        }
        IHostAdapter* adapter = session->HostAdapter();
        EXPECT_EQ(adapter->GetImageRect(), host->imageRect);

        // Post does not wait for an answer, so the effect has to be awaited by running events.
        host->Post(msgShowUI{});
        ASSERT_TRUE(ProcessUntil([&] {
            return session->CurrentMainWindow() && session->CurrentMainWindow()->isVisible();
        }));
        EXPECT_GE(host->Served(kMsgReadScaledInputPixels).size(), 1u)
            << "the source, fetched to show it";
        // Accepting the window sends one OK to the plug-in. The window is then closed by the
        // plug-in's own message, not by this call.
        session->CurrentMainWindow()->OnOk();
        ASSERT_TRUE(ProcessUntil([&] { return host->Served(kMsgOK).size() == 1; }));
        host->Post(msgHideUI{});
        ASSERT_TRUE(ProcessUntil([&] {
            return !session->CurrentMainWindow() || !session->CurrentMainWindow()->isVisible();
        }));

        // Parameters come back in two steps, because the plug-in owns the segment and must know
        // the size before it can create it.
        const auto size =
            PluginRequest<msgGetParametersSize, msgGetParametersSizeResponse>(*host, {});
        SharedBuffer getParams("GetParams", std::to_string(pluginPid), size->value);
        msgGetParameters g;
        CopyNameToField(getParams.name, g.segmentName);
        EXPECT_EQ((PluginRequest<msgGetParameters, msgGetParametersResponse>(*host, g)->value), 0);
        EXPECT_TRUE(
            DecodeParameterBlob(getParams.data(), getParams.mappedSize()).contains("NLnl"_key));

        // Rendering gets a longer limit than the other steps.
        host->Post(msgRenderFiles{});
        ASSERT_TRUE(
            ProcessUntil([&] { return host->Served(kMsgFinishedRendering).size() == 1; }, 60000));
        EXPECT_EQ(host->Served(kMsgFinishedRendering)[0].rect, Rect(1, 0, 0, 0))
            << "image 1, result 0";
        // Only a minimum is asked for, as the number of writes depends on how the output is
        // divided.
        EXPECT_GE(host->Served(kMsgWriteOutputPixels).size(), 1u);
        EXPECT_GE(host->Served(kMsgProgressAndAbort).size(), 1u);
        // A finished rendering does not end the session; the exit message below does.
        EXPECT_FALSE(session->QuitWasRequested());

        host->Post(msgExitApplication{});
        ASSERT_TRUE(ProcessUntil([&] { return session->QuitWasRequested(); }));
        EXPECT_EQ(session->RequestedExitCode(), kExitSuccess);
        // The session goes first, while the plug-in's end still exists. Both must be gone before
        // the names are searched.
        session.reset();
        host.reset();
    }
    EXPECT_TRUE(ShmNamesWith(proxy).empty());
}

}  // namespace
}  // namespace pigmora
