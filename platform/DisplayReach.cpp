#include "platform/DisplayReach.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace pigmora {
namespace {

// A message handler is a plain function: what it says is set once, before it is installed.
const char* outOfReachSentence = "";
const char* outOfReachNoneNamed = "";
int outOfReachExitCode = 2;

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg || !message.contains(QLatin1String("platform plugin"))) {
        std::fprintf(stderr, "%s\n",
                     qFormatLogMessage(type, context, message).toLocal8Bit().constData());
        if (type == QtFatalMsg)
            std::abort();
        return;
    }
    // The Wayland name wins when both are set; with only DISPLAY=:0 the sentence names :0.
    const QByteArray display =
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? qgetenv("WAYLAND_DISPLAY")
        : !qEnvironmentVariableIsEmpty("DISPLAY")       ? qgetenv("DISPLAY")
                                                        : QByteArray(outOfReachNoneNamed);
    std::fprintf(stderr, outOfReachSentence, display.constData());
    // _Exit runs no static destructors or atexit handlers, since the application object is still
    // being built here.
    std::_Exit(outOfReachExitCode);
}

}  // namespace

bool NoDisplayNamed() {
    return qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
           qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void SayWhenTheDisplayIsOutOfReach(const char* sentence, const char* noneNamed, int exitCode) {
    outOfReachSentence = sentence;
    outOfReachNoneNamed = noneNamed;
    outOfReachExitCode = exitCode;
    qInstallMessageHandler(OnMessage);
}

}  // namespace pigmora
