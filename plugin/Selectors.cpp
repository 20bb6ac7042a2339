#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "plugin/FilterGlobals.h"

namespace pigmora {

namespace {
constexpr std::int32_t kMaxSpace = 52428800;

struct SuiteName {
    const char* name;
    std::int32_t version;
};
constexpr SuiteName kSuites[6] = {
    {"Photoshop ChannelPorts Suite for Plug-ins", 3}, {"61e608b0-40fd-11d1-8da3-00c04fd5f7ee", 1},
    {"df135115-c769-11d0-8079-00c04fd7ec47", 2},      {"Photoshop Handle Suite for Plug-ins", 2},
    {"Photoshop ColorSpace Suite for Plug-ins", 1},   {"AS ZString Suite", 1},
};

const void** SuiteSlot(HostSuites& s, int i) {
    const void** slots[6] = {&s.channelPorts,
                             reinterpret_cast<const void**>(&s.registry),
                             reinterpret_cast<const void**>(&s.descriptor),
                             reinterpret_cast<const void**>(&s.handle),
                             &s.colorSpace,
                             reinterpret_cast<const void**>(&s.zstring)};
    return slots[i];
}

void AcquireSuites(FilterRecord* record) {
    HostSuites& s = State().suites;
    if (!record->sSPBasic || !record->sSPBasic->AcquireSuite)
        return;
    for (int i = 0; i < 6; ++i) {
        const void* suite = nullptr;
        if (record->sSPBasic->AcquireSuite(kSuites[i].name, kSuites[i].version, &suite) != 0)
            suite = nullptr;
        *SuiteSlot(s, i) = suite;
    }
}

void ReleaseSuites() {
    PluginState& st = State();
    for (int i = 0; i < 6; ++i) {
        const void** slot = SuiteSlot(st.suites, i);
        if (*slot && st.record && st.record->sSPBasic && st.record->sSPBasic->ReleaseSuite)
            st.record->sSPBasic->ReleaseSuite(kSuites[i].name, kSuites[i].version);
        *slot = nullptr;
    }
}

bool HostHasRequiredCallbacks() {
    const FilterRecord& r = *State().record;
    return r.handleProcs && r.abortProc && r.progressProc && r.bufferProcs && r.displayPixels &&
           r.advanceState && r.colorServices;
}

bool CheckEditableTransparency(bool quiet) {
    const FilterRecord& r = *State().record;
    if (r.filterCase != 6 && r.filterCase != 7 && InputHasTransparency() == OutputHasTransparency())
        return true;
    if (!quiet)
        ShowMessageBox("Error",
                       "This filter requires editable transparency.  Please turn off Lock "
                       "Transparent Pixels in the Layers palette.",
                       HostWindow());
    return false;
}

// Failures turn into result codes for the host; their texts go to standard error.
void Report(const char* where) {
    try {
        throw;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "PigmoraFilter: %s: %s\n", where, e.what());
    } catch (...) {
        std::fprintf(stderr, "PigmoraFilter: %s failed\n", where);
    }
}

FilterGlobals& G() {
    return *State().globals;
}
}  // namespace

bool IsSupportedWindows() {
    // The link notices a dead peer through a process descriptor; without one a dead
    // application would leave the host waiting out every time-out, so the run is refused.
    const int fd = int(::syscall(SYS_pidfd_open, ::getpid(), 0));
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // Out of descriptors or memory the system could not be asked; any other answer (no such
    // call, or one the system forbids) means the link cannot work here.
    if (errno == EMFILE || errno == ENFILE || errno == ENOMEM)
        return false;
    ShowMessageBox("Error",
                   "This program is not compatible with this version of Microsoft Windows.  "
                   "Please check the published system requirements.",
                   HostWindow());
    return false;
}

bool IsLinkName(const std::string& name) {
    if (name.empty() || name.size() > 5)
        return false;
    for (const char c : name)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::int16_t StartFilter() {
    PluginState& st = State();
    FilterGlobals& g = G();
    FilterRecord& r = *st.record;
    if (!HostHasRequiredCallbacks())
        return 1;
    if (const int code = ReadMaskUpFront(g))
        return std::int16_t(code);
    r.autoMask = 0;
    PluginParameterMap m;
    ReadHostParameters(m);
    ReadScriptingDescriptor(m, g);
    bool launch = true;
    if (g.attachMode) {
        std::string serverName;
        std::int32_t serverPid = 0;
        const auto nameIt = m.find(MakePluginKey("NLrt"));
        if (nameIt != m.end() && nameIt->second.kind == PluginValue::Kind::String)
            serverName = nameIt->second.text;
        const auto pidIt = m.find(MakePluginKey("NLri"));
        if (pidIt != m.end() && (pidIt->second.kind == PluginValue::Kind::Int ||
                                 pidIt->second.kind == PluginValue::Kind::Long))
            serverPid = pidIt->second.integer;
        if (IsLinkName(serverName) && serverPid > 0) {
            g.attach(serverName, serverPid);
            launch = false;
        }
    }
    for (const char* key : {"NLrt", "NLri", "NLln"})
        m.erase(KeyFromText(key));
    const bool show = ShouldShowDialog() && !g.attachMode;
    if (launch) {
        g.connect();
        g.postSessionInfo();
        st.filterResult = 1;
        g.postImageInfo();
        g.SendParameters(m);
    }
    if (!CheckEditableTransparency(!show))
        return 1;
    int result = 0;
    if (show) {
        SuspendWatchCursor();
        try {
            g.postShowUI();
            g.runModal();
            result = st.filterResult;
        } catch (...) {
            Report("wait");
            result = -1;
        }
        g.accepted = result == 0;
    }
    if (result != 0) {
        RequestNothing();
        return std::int16_t(result);
    }
    const PluginParameterMap fetched = g.FetchParameters();
    const auto nl = fetched.find(MakePluginKey("NLnl"));
    const bool newLayer =
        nl != fetched.end() && nl->second.kind == PluginValue::Kind::Bool && nl->second.integer;
    g.keepServer = newLayer && IsAutomationHelperPresent();
    if (g.keepServer)
        g.postKeepAlive();
    RequestOnePixel();
    return 0;
}

std::int16_t ContinueFilter() {
    PluginState& st = State();
    FilterGlobals& g = G();
    RequestNothing();
    int result = 0;
    if (!g.keepServer) {
        try {
            g.postRenderFiles();
            if (g.run()) {
                st.filterResult = 1;
            }
            result = st.filterResult;
        } catch (...) {
            Report("render");
            result = -1;
        }
    }
    if (result == -108 && g.attachMode) {
        ShowMessageBox("Error",
                       "The filter ran out of available memory while rendering the effect.",
                       HostWindow());
        return 1;
    }
    if (result == -1 && g.attachMode) {
        ShowMessageBox("Error", "A general error occurred while rendering the effect.",
                       HostWindow());
        return -1;
    }
    RequestNothing();
    return std::int16_t(result);
}

std::int16_t FinishFilter() {
    PluginState& st = State();
    FilterGlobals* g = st.globals;
    bool failed = false;
    bool rethrow = false;
    std::exception_ptr error;
    const bool linked = g && g->Linked();
    bool exitPosted = false;
    if (g && st.lastResult != -1) {
        try {
            if (linked && g->accepted) {
                PluginParameterMap m = g->FetchParameters();
                if (g->keepServer && ShouldShowDialog()) {
                    m[MakePluginKey("NLrt")] = PluginValue::String(g->Name());
                    m[MakePluginKey("NLri")] = PluginValue::Int(g->RemotePid());
                }
                WriteScriptingDescriptor(m, *g);
                try {
                    WriteHostParameters(m);
                } catch (...) {
                }
            }
            if (linked && !(g->keepServer && ShouldShowDialog())) {
                g->postExitApplication();
                exitPosted = true;
            }
        } catch (const std::bad_alloc&) {
            st.lastResult = -108;
            failed = true;
        } catch (...) {
            Report("finish");
            failed = true;
            rethrow = true;
            error = std::current_exception();
        }
    }
    if (g && (linked || g->Launched())) {
        // A run that failed must not leave an application behind that nobody will stop, also
        // one that never answered its start.
        if (failed || st.lastResult != 0 || !linked)
            g->EndApplicationAfterFailure();
        else if (exitPosted)
            g->EndApplicationAfterExit();
        else
            g->KeepChildForNextRun();
    }
    delete g;
    st.globals = nullptr;
    ReleaseSuites();
    st.record = nullptr;
    if (rethrow)
        std::rethrow_exception(error);
    return st.lastResult;
}

void DispatchSelector(std::int16_t selector, FilterRecord* record, std::int16_t* result) {
    if (selector == kSelectorAbout)
        return;
    PluginState& st = State();
    ServerProxy::ReapKeptChild();
    st.record = record;
    AcquireSuites(record);
    if (record->bigDocumentData)
        record->bigDocumentData->PluginUsing32BitCoordinates = 1;
    CanConvertHostColor(0, 0);
    std::int16_t code = 0;
    try {
        if (!st.globals)
            st.globals = new FilterGlobals();
        switch (selector) {
            case kSelectorParameters:
                code = 0;
                break;
            case kSelectorPrepare:
                if (IsSupportedWindows()) {
                    if (record->maxSpace > kMaxSpace)
                        record->maxSpace = kMaxSpace;
                    code = 0;
                } else {
                    code = 1;
                }
                break;
            case kSelectorStart:
                code = StartFilter();
                if (code != 0) {
                    st.lastResult = code;
                    try {
                        FinishFilter();
                    } catch (...) {
                    }
                }
                break;
            case kSelectorContinue:
                code = ContinueFilter();
                st.lastResult = code;
                break;
            case kSelectorFinish:
                code = FinishFilter();
                break;
            default:
                break;
        }
    } catch (const std::bad_alloc&) {
        code = -108;
        if (selector == kSelectorStart) {
            st.lastResult = code;
            try {
                FinishFilter();
            } catch (...) {
            }
        }
    } catch (...) {
        Report(selector == kSelectorStart ? "start" : "selector");
        code = -1;
        if (selector == kSelectorStart) {
            st.lastResult = code;
            try {
                FinishFilter();
            } catch (...) {
            }
        }
    }
    if (result)
        *result = code;
    ReleaseSuites();
    st.record = nullptr;
}

}  // namespace pigmora
