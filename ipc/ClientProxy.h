// The application's end of the link: it opens the channel the plug-in created (named with the
// plug-in's pid, which must exist) and creates its own (named with its own pid, removed when
// it is destroyed). It answers the plug-in's ping (selector 0) with selector 1. Before it
// makes anything it removes what ended links of other runs left (LinkLeftovers.h).
#pragma once

#include "ipc/ProxyBase.h"

namespace pigmora {

class ClientProxy : public ProxyBase {
public:
    // Throws boost::interprocess::interprocess_exception when a channel cannot be made.
    ClientProxy(const std::string& proxyName, int clientPid);

    void onPing(msgBase* message);
};

}  // namespace pigmora
