// The application object of PigmoraStudio: the product's QApplication with the running mode
// (HostSession) behind it. Construction reads the command line and schedules the start of the
// chosen mode (or the quit of a refused start) for the event loop; closing windows never ends
// the application, only the session's quit requests do, with their exit code. It turns the
// system's file-open events into images and brings assertions raised on worker threads to the
// GUI thread (KVAssertFailed, invoked by name with a blocking queued call). A termination
// signal ends the run through the event loop, so the single-instance segment is released.
#pragma once

#include "app/BaseGraphicsApplication.h"
#include "app/HostSession.h"
#include "app/TerminationWatch.h"

namespace pigmora {

class StandaloneHostApplication : public BaseGraphicsApplication {
    Q_OBJECT

public:
    StandaloneHostApplication(int& argc, char** argv);
    ~StandaloneHostApplication() override;

    HostSession& Session() { return *session; }

public slots:
    void KVAssertFailed(QString fileName, uint lineNumber, QString function, void* result);

private:
    std::unique_ptr<HostSession> session;
    TerminationWatch terminationWatch;
};

}  // namespace pigmora
