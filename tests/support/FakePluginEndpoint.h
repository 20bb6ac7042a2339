// The plug-in's end of the link, in the test process: it creates its channel under a pid of
// its own choosing (one that is not the test's, which the application's end uses), opens the
// application's channel once that exists, and reaches the endpoint's internals for tests.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ipc/ProxyBase.h"

namespace pigmora::test {

class FakePluginEndpoint : public ProxyBase {
public:
    // pluginPid: the pid its channel is named with; the application's pid is the test's.
    FakePluginEndpoint(const std::string& proxyName, int pluginPid) {
        name = proxyName;
        ownPid = pluginPid;
        outgoing = std::make_shared<ProxyChannel>(requestQueueName(pluginPid),
                                                  responseQueueName(pluginPid), true);
    }
    // After the application's end was made: opens its channel and watches its process.
    void ConnectToApplication(int applicationPid = int(::getpid())) {
        remotePid = applicationPid;
        incoming = std::make_shared<ProxyChannel>(requestQueueName(applicationPid),
                                                  responseQueueName(applicationPid), false);
    }
    ProxyChannel& Outgoing() { return *outgoing; }
    ProxyChannel& Incoming() { return *incoming; }
    void DropOutgoing() { outgoing.reset(); }

    int ownPid = 0;
};

// Whether /dev/shm holds exactly this name: for names unique to the test, which no neighbour's
// name can be taken for.
inline bool ShmNameExists(const std::string& name) {
    return std::filesystem::exists("/dev/shm/" + name);
}

// The names in /dev/shm that mention `part` (tests check that nothing of theirs is left).
inline std::vector<std::string> ShmNamesWith(const std::string& part) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
        const std::string n = entry.path().filename().string();
        if (n.find(part) != std::string::npos)
            found.push_back(n);
    }
    return found;
}

}  // namespace pigmora::test
