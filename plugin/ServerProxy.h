// The plug-in's end of the link to PigmoraStudio. It names the link with a random number
// 0..32767, starts the application (posix_spawn of the path found beside the library or in
// the machine store, watched by a pidfd and reaped with waitpid) or attaches to one kept
// running, pings it, and then carries the plug-in's requests and posts (10000 ms each) and
// serves the application's requests one at a time from receiveOne (250 ms wait).
//
// The run loop ends when a handler clears `waiting`, when the application's process has
// gone for more than 2 s of silence (throws "The remote process is not running."), when the
// application, alive, sent nothing for longer than the link's time-out (throws "The remote
// process is running but is not responding."), or when the host's abort call answers yes
// during silence (then the application is told to quit and the run counts as cancelled).
// Host thread only.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "ipc/ProxyBase.h"
#include "ipc/SharedMemoryNames.h"

namespace pigmora {

class ServerProxy : public ProxyBase {
public:
    static constexpr int kReceiveWaitMs = 250;
    static constexpr int kLaunchSettleMs = 500;
    static constexpr int kSilenceCheckMs = 2000;
    static constexpr int kReapWaitMs = 3000;

    ServerProxy();
    ~ServerProxy() override;

    // Removes the leftovers of links whose ends both died (LinkLeftovers.h) before it makes
    // its own channel.
    void connect();
    bool attach(const std::string& proxyName, int processId);
    void launchServer();
    // Beside the library: the link "Corvane Pigmora 3.lnk"; else the machine store's
    // "ServerPath" of key Software\Corvane\Pigmora 3; empty when neither names one.
    std::string findServerPath() const;
    void ping();
    void postKeepAlive();
    void postExitApplication();

    bool receiveOne();
    // Returns true when the host's abort ended it.
    virtual bool run();
    // The wait while the application's window is open: ModalTick every 10 ms until a
    // handler ends it, the host's OK command ends it or the application died (throws).
    virtual void runModal();
    virtual void endModal();
    // One 10 ms step of the wait; true when the wait is to end.
    bool ModalTick();
    virtual intptr_t ownerWindow() const { return 0; }

    // The host's abort call, asked while the application is silent; none: never aborted.
    std::function<bool()> hostAbort;

    // After a failed run: tells the application to quit whatever the link's state, waits up
    // to 3 s for it to end and ends it otherwise.
    void EndApplicationAfterFailure();
    // After the exit message of a run: waits up to 3 s to reap the application.
    void EndApplicationAfterExit() { ReapChild(kReapWaitMs); }
    // Removes what a dead application left of the link: its queues, the segments this end
    // opened, its fixed output and display segments and any other segment of the link it
    // made (one for a request it had not sent yet when it died).
    void RemoveDeadApplicationNames(const std::vector<std::string>& openedSegments);
    // An application left running for the automation helper stays this library's child: it is
    // handed on to the run that attaches to it, and reaped once it has ended (ReapKeptChild,
    // at every host call and at unload), so the host keeps no zombie.
    void KeepChildForNextRun();
    static void ReapKeptChild();
    bool Linked() const { return linked; }
    bool Launched() const { return childPid > 0; }
    void SetServerPathForTests(std::string path) { serverPathOverride = std::move(path); }

    bool waiting = false;

protected:
    // Reaps the launched process when it has ended; true when it is gone.
    bool ReapChild(int waitMs);

    bool linked = false;
    bool modalEnded = false;
    bool died = false;
    LinkDeadline lastActivity;
    pid_t childPid = 0;
    std::string serverPathOverride;
};

// The folder of the loaded library (dladdr of this code); empty when it cannot be told.
std::string LibraryFolder();

}  // namespace pigmora
