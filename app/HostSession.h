// The running mode of PigmoraStudio, owned by the application object: it reads the command
// line, then starts either the server mode (serving the host plug-in through the remote
// adapter) or the stand-alone mode (working on image files through the stand-alone adapter,
// with one running instance to which later starts hand their files). It owns the host
// adapter, the general filter and the main window, shows the window when asked, passes its
// outcome on, turns file-open events into images and runs the final renders.
//
// The application ends only through quitRequested(exit code): 0 when all went well, 1 when an
// image failed or the window could not be made, 2 when the command line was refused.
// The window's OK renders every image and writes each painting over its photo (written to a
// temporary file and renamed over the photo once complete, so a failed or cancelled run
// leaves the photo as it was). Without a window ("-no-ui") the named images are rendered with
// the last used setting (or the factory default), saved, reported on standard output and
// error, and the run ends; its results go next to each source with "-Pigmora" before its
// suffix and a photo is never replaced. "-s:" targets say where they go instead (one target
// and one image: the output file; one target and several images: a folder; one target per
// image: in order); a target that is a photo is refused. Without a window every target is
// checked before the first photo is painted, and one that cannot be written refuses the
// command line (2). With the window, "-s:" targets only take part in the start's checks (their
// count, the single-instance hand-over): nothing is saved to them. A folder named without a
// window leaves out its earlier paintings ("<name>-Pigmora.<suffix>" beside
// "<name>.<suffix>"), so a second run replaces them. Photos handed to the running instance go
// as absolute paths. GUI thread.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "app/CommandLine.h"
#include "app/MainWindow.h"

namespace pigmora {

class ConsoleProgress;
class IHostAdapter;
class IGeneralFilter;
class RenderAndSaveToDiskDelegate;
class SingleInstanceLink;
class StandAloneProgressAbort;

enum ExitCode : int { kExitSuccess = 0, kExitFailure = 1, kExitRefused = 2 };

class HostSession : public QObject {
    Q_OBJECT

public:
    explicit HostSession(QObject* parent = nullptr);
    // Deletes the general filter, then the host adapter, then releases the window.
    ~HostSession() override;

    // Reads the arguments (the program's path first; rawArguments: the same as the system's
    // bytes, when known); false when the start is refused. Wrong-format files and files that
    // cannot be opened by name are shown in a box, or on standard error without a window (or
    // without a window system). A termination signal during a folder scan refuses the start,
    // which then ends with 128 + the signal.
    bool ParseCommandLine(const QStringList& arguments, const QList<QByteArray>& rawArguments = {});
    // Schedules the refused quit or the start of the chosen mode for the event loop.
    void Start(bool accepted);
    // A file-open event: false when the mode has not started yet (the event is ignored).
    bool HandleFileOpen(const QString& path);
    // The run was asked to stop from outside (a termination signal): a render in progress is
    // cancelled after its current image and the application ends with 128 + the signal.
    void RequestTermination(int signalNumber);
    // Installed on the application: takes its file-open events (and only those).
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The name of the single-instance segment (tests use their own).
    void SetInstanceKey(const QString& key) { instanceKey_ = key; }
    // The program that takes over files handed over too late for a batch; none: reported.
    void SetRelaunchProgram(const QString& program) { relaunchProgram_ = program; }
    // Where a start without a window writes (tests capture it).
    void SetConsole(std::FILE* out, std::FILE* err) {
        out_ = out;
        err_ = err;
    }

    // The application runs on the offscreen platform because no display was there: a window
    // the plug-in asks for cannot be shown, and the run ends saying so.
    void SetNoWindowSystem(bool none) { noWindowSystem_ = none; }

    const CommandLine& Arguments() const { return commandLine; }
    IHostAdapter* HostAdapter() const { return hostAdapter; }
    const std::shared_ptr<MainWindow>& CurrentMainWindow() const { return mainWindow; }
    SingleInstanceLink* InstanceLink() const { return instanceLink.get(); }
    bool IsPolling() const { return clientPollTimer.isActive(); }
    int RequestedExitCode() const { return exitCode_; }
    bool QuitWasRequested() const { return quitRequested_; }

    // Where the results of a run without a window go, by the "-s:" targets (see above): the
    // folder (made when missing) for one target and several images or an existing folder,
    // else empty; and the output file of each image for the other cases.
    static QString SaveTargetFolder(const QStringList& targets, int imageCount);
    static void ApplySaveTargets(RenderAndSaveToDiskDelegate& delegate, const QStringList& targets,
                                 const QList<int>& imageIds);

signals:
    void filterDialogAccepted();
    void filterDialogCanceled();
    void filterDialogFailed();
    void quitRequested(int exitCode);

private slots:
    void startAsServer();
    void startAsStandAlone();
    void CheckForClients();
    void RunUI();
    void doCommandLineProcessing();
    void RenderFilesToDisk(QList<int> filesToRender);
    void RenderFilesToHost(QList<int> filesToRender);
    void onMainWindowClose();

private:
    bool HandOverToRunningInstance();
    // Stops taking files from later starts; files that came too late go to a new instance.
    void LeaveSingleInstance();
    void RequestQuit(int exitCode);
    void ShowCritical(const QString& text);
    void ReportNotHandedOver(const QStringList& files);

    CommandLine commandLine;
    QTimer clientPollTimer;
    std::unique_ptr<SingleInstanceLink> instanceLink;
    IHostAdapter* hostAdapter = nullptr;
    IGeneralFilter* generalFilter = nullptr;
    std::shared_ptr<MainWindow> mainWindow;
    // A window that closed, kept until its own close handling has returned.
    std::shared_ptr<MainWindow> closedWindow_;

    QString instanceKey_;
    QString relaunchProgram_;
    std::FILE* out_ = stdout;
    std::FILE* err_ = stderr;
    ConsoleProgress* console_ = nullptr;                 // while a run without a window renders
    StandAloneProgressAbort* progressDialog_ = nullptr;  // while a batch renders
    int exitCode_ = kExitSuccess;
    bool quitRequested_ = false;
    bool noWindowSystem_ = false;
};

}  // namespace pigmora
