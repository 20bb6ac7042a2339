/*
 * Wires the session to the application: its quit requests end the event loop, and termination
 * signals and application events are passed to it before it is started with the parsed command
 * line.
 */
#include "app/StandaloneHostApplication.h"

#include "image/AssertionReporter.h"

namespace pigmora {

StandaloneHostApplication::StandaloneHostApplication(int& argc, char** argv)
    : BaseGraphicsApplication(argc, argv), session(std::make_unique<HostSession>()) {
    session->SetRelaunchProgram(QCoreApplication::applicationFilePath());
    connect(session.get(), &HostSession::quitRequested, this,
            [](int code) { QCoreApplication::exit(code); });
    // Installed on the application object itself, so the session sees events sent to it.
    installEventFilter(session.get());
    connect(&terminationWatch, &TerminationWatch::terminationRequested, session.get(),
            &HostSession::RequestTermination);
    // argv as Qt left it; its arguments() are the same, decoded.
    QList<QByteArray> raw;
    for (int i = 0; i < argc; ++i)
        raw.append(QByteArray(argv[i]));
    const QStringList arguments = QCoreApplication::arguments();
    // The raw bytes are passed only if they pair up one to one with the decoded arguments;
    // otherwise an index could point at a different argument.
    session->Start(session->ParseCommandLine(
        arguments, raw.size() == arguments.size() ? raw : QList<QByteArray>()));
    QApplication::setQuitOnLastWindowClosed(false);
}

StandaloneHostApplication::~StandaloneHostApplication() {
    // Ends the session while the watch and the application base still exist; by member order the
    // watch would go first.
    session.reset();
}

void StandaloneHostApplication::KVAssertFailed(QString fileName, uint lineNumber, QString function,
                                               void* result) {
    // The result must point to an int that stays valid until Report returns.
    AssertionReporter::Instance().Report(fileName.toLocal8Bit().constData(), int(lineNumber),
                                         function.toLocal8Bit().constData(),
                                         static_cast<int*>(result));
}

}  // namespace pigmora
