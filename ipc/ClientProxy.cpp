#include "ipc/ClientProxy.h"

#include <unistd.h>

#include "ipc/LinkLeftovers.h"

namespace pigmora {

ClientProxy::ClientProxy(const std::string& proxyName, int clientPid) {
    // Runs that ended with both of their ends can no longer remove their names; the next
    // start does.
    RemoveLeftLinkNames(proxyName);
    remotePid = clientPid;
    OpenRemoteProcess();
    name = proxyName;
    incoming = std::make_shared<ProxyChannel>(requestQueueName(clientPid),
                                              responseQueueName(clientPid), false);
    const int own = int(::getpid());
    outgoing = std::make_shared<ProxyChannel>(requestQueueName(own), responseQueueName(own), true);
    registerHandler(0, [this](msgBase* m) { onPing(m); });
}

void ClientProxy::onPing(msgBase*) {
    const msgBase answer{1};
    sendResponse(&answer, sizeof answer);
}

}  // namespace pigmora
