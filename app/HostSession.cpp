/*
 * Takes a start from its command line to an exit code. The arguments are parsed first, then a zero
 * timer enters server or stand-alone mode inside the event loop; each mode creates the adapter and
 * the filter and wires their signals to the slots here. A closed window's outcome goes out as a
 * signal to the adapter, whose render request comes back to one of the render slots, while a run
 * without a window renders directly. Outcomes that end the run meet in RequestQuit, which settles
 * the code. Pointers to a running render's progress object let a termination signal reach it.
 */
#include "app/HostSession.h"

#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QMessageBox>
#include <QProcess>
#include <cstdio>

#include "app/BaseGraphicsApplication.h"
#include "app/ConsoleProgress.h"
#include "app/ConsoleRenderDelegate.h"
#include "app/LastUsedSetting.h"
#include "app/RemoteRenderDelegate.h"
#include "app/Renderer.h"
#include "app/SingleInstanceLink.h"
#include "app/StandAloneProgressAbort.h"
#include "app/StandaloneHostAdapter.h"
#include "app/TerminationWatch.h"
#include "filter/GeneralFilter.h"
#include "remotehost/RemoteHostAdapter.h"

namespace pigmora {

namespace {

// Texts are translated in the context the translations use for this class.
QString Tr(const char* text) {
    return QCoreApplication::translate("StandaloneHostApplication", text);
}

// Files from later starts are therefore picked up about a second after they arrive, once the event
// loop is free.
constexpr int kPollIntervalMs = 1000;

// The fixed list serves when the application object is not a BaseGraphicsApplication, so parsing
// and file-open events still have suffixes to compare with.
QStringList SupportedSuffixes() {
    BaseGraphicsApplication* app = BaseGraphicsApplication::Instance();
    return app ? app->GetSupportedSuffixes()
               : QStringList{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("tif"),
                             QStringLiteral("tiff")};
}

void Print(std::FILE* stream, const QString& text) {
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stream);
}

}  // namespace

// The environment variable overrides the key derived from the application's name, so starts with
// different values do not find each other. SetInstanceKey can still replace it until the
// stand-alone start builds the link.
HostSession::HostSession(QObject* parent) : QObject(parent) {
    instanceKey_ = qEnvironmentVariable("PIGMORA_INSTANCE_KEY");
    if (instanceKey_.isEmpty())
        instanceKey_ = SingleInstanceLink::KeyFor(QCoreApplication::applicationName());
}

HostSession::~HostSession() {
    clientPollTimer.stop();
    // A window's previews wait for their tasks as they go, and those tasks read the filter's
    // pipeline and the host's images: the windows go first, also one whose close was the
    // last thing the program did, when no event was served after it.
    mainWindow.reset();
    closedWindow_.reset();
    // The filter was created on the adapter, so it is deleted while the adapter still exists.
    DeleteGeneralFilter(generalFilter);
    generalFilter = nullptr;
    delete hostAdapter;
    hostAdapter = nullptr;
}

void HostSession::ShowCritical(const QString& text) {
    QMessageBox::critical(nullptr, BaseGraphicsApplication::ProductName(), text, QMessageBox::Ok);
}

// The first code other than 0 stays: 0 followed by 1 gives 1, but 1 followed by 0 stays 1, and 130
// followed by 1 stays 130. The signal is emitted on every call, with the code that holds then, so
// receivers must cope with more than one.
void HostSession::RequestQuit(int exitCode) {
    if (!quitRequested_ || exitCode_ == kExitSuccess)
        exitCode_ = exitCode;
    quitRequested_ = true;
    emit quitRequested(exitCode_);
}

bool HostSession::ParseCommandLine(const QStringList& arguments,
                                   const QList<QByteArray>& rawArguments) {
    commandLine = CommandLine();
    // A scan of a large tree runs before the event loop: a termination signal ends it there.
    const bool accepted =
        pigmora::ParseCommandLine(arguments, SupportedSuffixes(), commandLine, rawArguments,
                                  [] { return TerminationWatch::PendingSignal() != 0; });
    // A box needs both a wanted window and a window system; otherwise the same text goes to the
    // error stream. The parser's refusal below goes to that stream in either case.
    const bool inBox = commandLine.uiEnabled && !noWindowSystem_;
    const auto report = [&](const QString& text) {
        if (inBox)
            ShowCritical(text);
        else
            Print(err_, text.trimmed());
    };
    if (!commandLine.wrongFiles.isEmpty())
        report(WrongFormatMessage(commandLine.wrongFiles));
    if (!commandLine.unopenableFiles.isEmpty())
        report(commandLine.unopenableFiles.join('\n'));
    if (!accepted && !commandLine.refusal.isEmpty())
        Print(err_, commandLine.refusal);
    return accepted;
}

// Nothing starts or quits inside this call: the zero timers fire once the event loop runs, so a
// quit request cannot come before there is a loop to end. A scan stopped by signal 2 ends with 128
// + 2 = 130; another refusal ends with 2.
void HostSession::Start(bool accepted) {
    if (!accepted) {
        const int signal = commandLine.scanStopped ? TerminationWatch::PendingSignal() : 0;
        QTimer::singleShot(0, this,
                           [this, signal] { RequestQuit(signal ? 128 + signal : kExitRefused); });
    } else if (commandLine.serverMode) {
        QTimer::singleShot(0, this, &HostSession::startAsServer);
    } else {
        QTimer::singleShot(0, this, &HostSession::startAsStandAlone);
    }
}

// Only builds and connects; the window waits for the adapter's showUI. If the adapter's
// constructor throws, hostAdapter is still null, so file-open events stay ignored while the
// program ends.
void HostSession::startAsServer() {
    RemoteHostAdapter* remote = nullptr;
    try {
        remote = new RemoteHostAdapter(commandLine.serverName, commandLine.clientPid);
    } catch (const std::exception& e) {
        // A leftover or foreign name, or no plug-in channel: what was made is gone already.
        Print(
            err_,
            Tr("The link to the plug-in cannot be made: %1").arg(QString::fromLocal8Bit(e.what())));
        RequestQuit(kExitFailure);
        return;
    }
    hostAdapter = remote;
    generalFilter = CreateGeneralFilter(hostAdapter, 0);
    connect(hostAdapter, &IHostAdapter::exitApplication, this,
            [this] { RequestQuit(kExitSuccess); });
    connect(remote, &RemoteHostAdapter::linkLost, this, [this] { RequestQuit(kExitFailure); });
    connect(hostAdapter, &IHostAdapter::showUI, this, &HostSession::RunUI);
    // The plug-in took the outcome: the window has nothing more to show.
    connect(hostAdapter, &IHostAdapter::hideUI, this, [this] {
        if (mainWindow)
            mainWindow->hide();
    });
    // The window's outcome goes to the plug-in side through the adapter and does not end the
    // program here; that takes exitApplication, a lost link or a failed window.
    connect(this, &HostSession::filterDialogCanceled, hostAdapter, &IHostAdapter::onCancel);
    connect(this, &HostSession::filterDialogAccepted, hostAdapter, &IHostAdapter::onOK);
    connect(hostAdapter, &IHostAdapter::RenderFiles, this, &HostSession::RenderFilesToHost);
    connect(this, &HostSession::filterDialogFailed, this, [this] { RequestQuit(kExitFailure); });
}

void HostSession::startAsStandAlone() {
    bool handedOver = false;
    // Only a start with a window and without save targets takes part in the single-instance
    // hand-over. A run without a window or with targets does its own work and never creates the
    // link.
    if (commandLine.saveTargets.isEmpty() && commandLine.uiEnabled) {
        handedOver = HandOverToRunningInstance();
        // The link object also exists when the running instance could not be reached; only the
        // instance that became the running one has files to poll for.
        if (!handedOver && instanceLink && instanceLink->IsRunningInstance()) {
            connect(&clientPollTimer, &QTimer::timeout, this, &HostSession::CheckForClients,
                    Qt::UniqueConnection);
            clientPollTimer.start(kPollIntervalMs);
        }
    }
    // The images went to the running instance, which does all that follows.
    if (handedOver)
        return;
    hostAdapter = new StandaloneHostAdapter();
    generalFilter = CreateGeneralFilter(hostAdapter, 0);
    hostAdapter->AddFiles(commandLine.filesToProcess);
    connect(this, &HostSession::filterDialogCanceled, this, [this] { RequestQuit(kExitSuccess); });
    connect(this, &HostSession::filterDialogAccepted, hostAdapter, &IHostAdapter::onOK);
    connect(this, &HostSession::filterDialogCanceled, hostAdapter, &IHostAdapter::onCancel);
    connect(hostAdapter, &IHostAdapter::exitApplication, this,
            [this] { RequestQuit(kExitSuccess); });
    // After OK, filterDialogAccepted calls the adapter's onOK, and the adapter's RenderFiles
    // signal then leads to the final render on disk.
    connect(hostAdapter, &IHostAdapter::RenderFiles, this, &HostSession::RenderFilesToDisk);
    connect(this, &HostSession::filterDialogFailed, this, [this] { RequestQuit(kExitFailure); });
    if (commandLine.uiEnabled)
        QTimer::singleShot(0, this, &HostSession::RunUI);
    else
        QTimer::singleShot(0, this, &HostSession::doCommandLineProcessing);
}

// Returns true when this process has nothing left to do; the quit is then already requested, with
// code 1 if some files were not taken. False means carry on here, either as the running instance
// or alone.
bool HostSession::HandOverToRunningInstance() {
    instanceLink = std::make_unique<SingleInstanceLink>(instanceKey_);
    // The running instance resolves names from its own folder, not from this one's.
    QStringList files;
    for (const QString& f : commandLine.filesToProcess)
        files.append(f.isEmpty() ? f : QFileInfo(f).absoluteFilePath());
    const SingleInstanceLink::HandOverResult result = instanceLink->HandOverOrBecomeRunning(files);
    switch (result.outcome) {
        case SingleInstanceLink::Outcome::Running:
            return false;
        case SingleInstanceLink::Outcome::HandedOver:
            ReportNotHandedOver(result.notHandedOver);
            RequestQuit(result.notHandedOver.isEmpty() ? kExitSuccess : kExitFailure);
            return true;
        case SingleInstanceLink::Outcome::Alone:
            Print(err_, Tr("The running instance cannot be reached; this one runs on its own."));
            return false;
    }
    return false;
}

void HostSession::ReportNotHandedOver(const QStringList& files) {
    if (files.isEmpty())
        return;
    const QString text =
        Tr("These files could not be handed over to the running %1 and were not opened:\n\n%2")
            .arg(BaseGraphicsApplication::ProductName(), files.join('\n'));
    Print(err_, text);
    if (commandLine.uiEnabled)
        ShowCritical(text);
}

// Called by the poll timer. Files handed over join the images already loaded; an empty list
// changes nothing and does not bring the window forward.
void HostSession::CheckForClients() {
    if (!instanceLink || !hostAdapter)
        return;
    QStringList files;
    if (!instanceLink->TakeHandedOverFiles(files) || files.isEmpty())
        return;
    hostAdapter->AddFiles(files);
    if (QWidget* window = QApplication::activeWindow())
        window->activateWindow();
}

// The timer stops first, so no poll meets a released link. Release() returns the files that
// arrived since the last poll; these go to a new process, or are reported when no program is set
// or it does not start. A second call finds no link and returns.
void HostSession::LeaveSingleInstance() {
    clientPollTimer.stop();
    if (!instanceLink)
        return;
    const QStringList late = instanceLink->Release();
    instanceLink.reset();
    if (late.isEmpty())
        return;
    // The link is released first, so the new instance becomes the running one itself.
    if (!relaunchProgram_.isEmpty() && QProcess::startDetached(relaunchProgram_, late))
        return;
    ReportNotHandedOver(late);
}

// Each failure here emits filterDialogFailed, which both modes connect to a quit with code 1. The
// filter is checked before the window system, so a missing filter is reported first.
void HostSession::RunUI() {
    if (!generalFilter) {
        ShowCritical(
            Tr("General error processing image.  Reinstalling the product may fix the "
               "problem. (2)"));
        emit filterDialogFailed();
        return;
    }
    if (noWindowSystem_) {
        Print(err_, Tr("No display to show the window on: set DISPLAY, or run under xvfb-run."));
        emit filterDialogFailed();
        return;
    }
    try {
        BaseGraphicsApplication* app = BaseGraphicsApplication::Instance();
        mainWindow =
            app ? app->CreateMainWindow(nullptr, false) : std::make_shared<MainWindow>(nullptr);
        connect(mainWindow.get(), &MainWindow::mainWindowClosed, this,
                &HostSession::onMainWindowClose);
        mainWindow->PrepareForDisplay();
        mainWindow->setVisible(true);
    } catch (...) {
        ShowCritical(Tr("The operation failed."));
        emit filterDialogFailed();
    }
}

// The close signal can come while the window is still visible; the slot then calls itself again
// every 5 ms until it is hidden. Only after that is the result read and passed on.
void HostSession::onMainWindowClose() {
    if (!mainWindow)
        return;
    if (mainWindow->isVisible()) {
        QTimer::singleShot(5, this, &HostSession::onMainWindowClose);
        return;
    }
    // Read before the move, which leaves mainWindow null; a further close notice then returns at
    // the top, so the outcome is emitted once.
    const int result = mainWindow->dialogResult();
    // The window may still be inside its own close handling; it goes once that returns.
    closedWindow_ = std::move(mainWindow);
    QTimer::singleShot(0, this, [this] { closedWindow_.reset(); });
    // Here 0 means accepted, unlike QDialog, where Accepted is 1.
    if (result == 0)
        emit filterDialogAccepted();
    else
        emit filterDialogCanceled();
}

// One target with three images gives that folder, created if missing. One target with one image
// gives it only if it is an existing folder, otherwise an empty string, as the target is then the
// output file. Two or more targets give an empty string too.
QString HostSession::SaveTargetFolder(const QStringList& targets, int imageCount) {
    if (targets.size() != 1 || (imageCount <= 1 && !QFileInfo(targets[0]).isDir()))
        return QString();
    QDir().mkpath(targets[0]);
    return targets[0];
}

// Sets one path per image, in the order of imageIds. With targets a, b, c and IDs 0 and 2 the
// paths are a and c; an ID without a target gets an empty path. When a folder applies nothing is
// set, since the delegate got the folder in its constructor.
void HostSession::ApplySaveTargets(RenderAndSaveToDiskDelegate& delegate,
                                   const QStringList& targets, const QList<int>& imageIds) {
    if (targets.isEmpty() || !SaveTargetFolder(targets, int(imageIds.size())).isEmpty())
        return;
    QStringList paths;
    // The command line's images were added first, so their IDs are the targets' indices.
    for (int id : imageIds)
        paths.append(id >= 0 && id < targets.size() ? targets[id] : QString());
    delegate.SetOutputPaths(paths);
}

void HostSession::RenderFilesToDisk(QList<int> filesToRender) {
    // Done before the render, because this process quits afterwards and files handed to it from
    // now on would not be worked on.
    LeaveSingleInstance();
    const bool several = hostAdapter->HasMultipleImages();
    StandAloneProgressAbort dialog(several);
    dialog.show();
    // The window's OK replaces each photo with its painting, under the photo's own path (a photo
    // manager that handed over a copy waits for that file to change). "-s:" targets only took
    // part in the start's checks: nothing is saved to them.
    RenderAndSaveToDiskDelegate delegate(&dialog, QString(), QString());
    delegate.SetReplacesSources(true);
    delegate.SetImageBegun([&dialog](int index, int count, const QString& path) {
        dialog.BeginImage(index, count, path);
    });
    Renderer renderer;
    // The dialog lives on this stack frame. The pointer is set only around the render, so that
    // RequestTermination can cancel it, and is cleared before the dialog is destroyed.
    progressDialog_ = &dialog;
    renderer.RenderFiles(&delegate, filesToRender);
    progressDialog_ = nullptr;
    // Compares counts: 2 saved of 3 asked for, after an error or a cancel, gives code 1.
    const bool allSaved = delegate.SavedPaths().size() == filesToRender.size();
    RequestQuit(allSaved ? kExitSuccess : kExitFailure);
}

// The cast gives null when the adapter offers no progress interface. One result covers the whole
// list and is reported under the first image's ID.
void HostSession::RenderFilesToHost(QList<int> filesToRender) {
    auto* progress = dynamic_cast<ProgressAbortDelegate*>(hostAdapter);
    RemoteRenderDelegate delegate(progress, QString(), QString());
    delegate.SetErrorStream(err_);
    Renderer renderer;
    const KVResult result = renderer.RenderFilesToHost(&delegate, filesToRender);
    // The plug-in always names its image; an empty list has nobody to report to.
    if (!filesToRender.isEmpty())
        hostAdapter->onFinishedRendering(filesToRender.first(), result.Code());
}

// Everything that can refuse the run is checked before the first image is painted: images present,
// filter loaded, targets writable, start setting usable. Only then are the parameters set and the
// render started.
void HostSession::doCommandLineProcessing() {
    const QList<int> ids = hostAdapter->GetImageIDs();
    if (ids.isEmpty()) {
        Print(err_, NothingToRenderMessage());
        RequestQuit(kExitRefused);
        return;
    }
    GeneralFilter* general = GeneralFilter::Instance();
    if (!generalFilter || !general || !general->filter) {
        Print(err_, Tr("General error processing image.  Reinstalling the product may fix the "
                       "problem. (2)"));
        RequestQuit(kExitFailure);
        return;
    }
    ConsoleProgress progress(err_, ::isatty(::fileno(err_)) == 1);
    const QStringList& targets = commandLine.saveTargets;
    // Without targets the folder is empty and the suffix keeps a painting's name apart from its
    // photo's. With targets there is no suffix, as the user chose the place.
    ConsoleRenderDelegate delegate(&progress, out_, err_,
                                   SaveTargetFolder(targets, int(ids.size())),
                                   targets.isEmpty() ? PaintingNameSuffix() : QString());
    ApplySaveTargets(delegate, targets, ids);
    // A target the command line names wrongly refuses the command line, before any photo is
    // painted; a painting beside its photo that cannot be written is that photo's failure.
    if (!targets.isEmpty()) {
        QStringList sources;
        for (int id : ids)
            sources.append(hostAdapter->GetImagePath(id));
        const QString refused = delegate.RefusedOutputs(sources);
        if (!refused.isEmpty()) {
            delegate.ShowErrors(refused);
            RequestQuit(kExitRefused);
            return;
        }
    }
    const StartSetting start = LoadStartSetting(*general->filter);
    if (!start.problem.isEmpty()) {
        // Refused before anything is painted, as a command line asking for that code is.
        Print(err_, Tr("Nothing was painted: the %1 names no medium: %2. Choose a setting in "
                       "the window and accept it with OK.")
                        .arg(start.source == StartSettingSource::LastUsed
                                 ? Tr("setting last used in the window")
                                 : Tr("factory default setting"),
                             start.problem));
        RequestQuit(kExitRefused);
        return;
    }
    switch (start.source) {
        case StartSettingSource::LastUsed:
            Print(err_, Tr("Rendering with the last used setting."));
            break;
        case StartSettingSource::FactoryDefault:
            Print(err_, Tr("Rendering with the factory default setting."));
            break;
        case StartSettingSource::FilterDefaults:
            Print(err_, Tr("Rendering with the default parameters."));
            break;
    }
    // The setting goes both to the filter's current parameters and to each image's own, so each
    // image starts from the same values.
    general->parameters = start.parameters;
    for (int id : ids)
        hostAdapter->SetImageParameters(id, start.parameters);

    Renderer renderer;
    console_ = &progress;
    renderer.RenderFiles(&delegate, ids);
    console_ = nullptr;
    // Files that could not be opened are not among the IDs, so they are counted separately: two of
    // three named files opened and both saved still gives code 1.
    const bool allSaved =
        delegate.SavedPaths().size() == ids.size() && commandLine.unopenableFiles.isEmpty();
    RequestQuit(allSaved ? kExitSuccess : kExitFailure);
}

// True means the event was taken, even if the file had the wrong format and only an empty list
// reaches the adapter. Suffixes are compared in lower case, so "A.JPG" is accepted.
bool HostSession::HandleFileOpen(const QString& path) {
    if (!hostAdapter)
        return false;
    QStringList list;
    const QFileInfo info(path);
    if (info.isDir()) {
        AddFolder(list, path);
    } else if (SupportedSuffixes().contains(info.suffix().toLower())) {
        list.append(path);
    } else {
        QMessageBox::critical(
            QApplication::activeWindow(), BaseGraphicsApplication::ProductName(),
            Tr("Cannot process this file, wrong file format:\n\n%1").arg(info.fileName()),
            QMessageBox::Ok);
    }
    hostAdapter->AddFiles(list);
    return true;
}

bool HostSession::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FileOpen || watched != QCoreApplication::instance())
        return QObject::eventFilter(watched, event);
    // Accepted also before the start, when it is ignored.
    HandleFileOpen(static_cast<QFileOpenEvent*>(event)->file());
    return true;
}

// The render is told to stop first, then the code is requested while it may still be running. When
// the cancelled render later asks for code 1, RequestQuit keeps the earlier one, for example 143
// for signal 15. Outside a render both pointers are null and only the quit remains.
void HostSession::RequestTermination(int signalNumber) {
    if (console_)
        console_->Abort();
    if (progressDialog_)
        progressDialog_->onCancel();
    RequestQuit(128 + signalNumber);
}

}  // namespace pigmora
