// The plug-in's own pieces without the application: the parameter blob, the notices and
// small requests, the selection read up front, the scripting descriptor and the resources.
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <QFile>
#include <cerrno>
#include <cstddef>
#include <thread>

#include "plugin/PluginResources.h"
#include "support/ScopedEnvironment.h"
#include "tests/plugin/PluginFixture.h"

namespace pigmora::test {
namespace {

std::vector<char> Bytes(std::initializer_list<int> values) {
    std::vector<char> out;
    for (int v : values)
        out.push_back(char(v));
    return out;
}

TEST(ParameterBlobTest, RecordsEncodeAsTheyTravelAndDecodeBack) {
    PluginParameterMap map;
    map[MakePluginKey("PTbs")] = PluginValue::Int(25);
    // A record is the key with its bytes reversed, a four-byte little-endian size, a type byte and
    // the value. The size counts the value alone: 4 here, in a record of 4 + 4 + 1 + 4 = 13 bytes,
    // with 0x19 for 25.
    EXPECT_EQ(EncodeParameters(map), Bytes({0x73, 0x62, 0x54, 0x50, 4, 0, 0, 0, 2, 0x19, 0, 0, 0}));
    map.clear();
    map[MakePluginKey("SEna")] = PluginValue::String("abc");
    map[MakePluginKey("NLnl")] = PluginValue::Bool(true);
    map[MakePluginKey("Intn")] = PluginValue::Long(-7);
    map[MakePluginKey("COcv")] = PluginValue::Double(0.25);
    // An empty string is still a record of its own and must come back as one, not vanish from the
    // map.
    map[MakePluginKey("SEca")] = PluginValue::String("");
    const std::vector<char> blob = EncodeParameters(map);
    PluginParameterMap back = DecodeParameters(blob.data(), blob.size());
    EXPECT_EQ(back[MakePluginKey("Intn")], PluginValue::Int(-7));  // a long comes back an int
    // The integer's kind is put back by hand so that the whole maps can be compared; the other
    // kinds survive the trip unchanged.
    back[MakePluginKey("Intn")] = PluginValue::Long(-7);
    EXPECT_EQ(back, map);
    EXPECT_TRUE(EncodeParameters({}).empty());
}

TEST(ParameterBlobTest, DecodingStopsAtARecordThatDoesNotFit) {
    // Type 3 is a bool stored in four bytes. The value is 2 and not 1: any nonzero value reads as
    // true.
    std::vector<char> blob = Bytes({0x73, 0x62, 0x54, 0x50, 4, 0, 0, 0, 3, 2, 0, 0, 0});
    const std::vector<char> first = blob;
    blob.insert(blob.end(), first.begin(), first.end());
    blob[13 + 9] = 0;  // the same key again, now false: the later record wins
    EXPECT_EQ(DecodeParameters(blob.data(), blob.size()).begin()->second, PluginValue::Bool(false));
    EXPECT_EQ(DecodeParameters(blob.data(), 13).begin()->second, PluginValue::Bool(true));
    // The cuts end the second record one byte into its key, just before its type byte, and one
    // byte short of its value.
    for (const std::size_t cut : {std::size_t(14), std::size_t(21), std::size_t(25)})
        EXPECT_EQ(DecodeParameters(blob.data(), cut).size(), 1u) << cut;
    // A negative size once sent the reader backwards for ever.
    std::vector<char> negative = Bytes({0x73, 0x62, 0x54, 0x50, -9, -1, -1, -1, 2});
    // Nine bytes of key, size and type plus a size of -9 make a record of length 0, so a reader
    // trusting the size would not advance. A valid record stands in front and must still be
    // decoded.
    negative.insert(negative.begin(), first.begin(), first.end());
    EXPECT_EQ(DecodeParameters(negative.data(), negative.size()).size(), 1u);
}

using NoticesTest = PluginFixture;

TEST_F(NoticesTest, RenderResultsMapOntoHostCodes) {
    // Pairs of received and stored codes. Four pass unchanged, -128 becomes 1 and -12100 becomes
    // -108; 2 and -2 stand for codes without a mapping, which become -1.
    const std::pair<int, int> cases[] = {{0, 0},  {1, 1},   {-1, -1},  {-108, -108},
                                         {2, -1}, {-2, -1}, {-128, 1}, {-12100, -108}};
    for (const auto& [received, stored] : cases) {
        msgFinishedRendering m;
        m.result = received;
        // Set before each notice, because the notice must also end the wait, whatever result it
        // carries.
        g->waiting = true;
        // Handed over directly instead of through Serve, which would fail the test if no response
        // arrived within 2000 ms.
        g->handleRequest(reinterpret_cast<msgBase*>(&m));
        EXPECT_EQ(State().filterResult, stored) << received;
        EXPECT_FALSE(g->waiting);
    }
}

TEST_F(NoticesTest, ColoursConvertWithoutColourServicesAndProgressMayOnlyAskForAbort) {
    // Takes the host's colour services away, so the plug-in has to compute the conversions itself.
    host.options.noColorServices = true;
    msgConvertColor q;
    q.sourceSpace = 0;
    q.targetSpace = 4;
    q.components[0] = 30;
    q.components[1] = 60;
    q.components[2] = 90;
    // 60 is the plain mean of 30, 60 and 90; the usual luminance weights would give about 54.
    EXPECT_EQ(Serve<msgConvertColor>(q).components[0], 60);
    q.sourceSpace = 2;
    q.targetSpace = 0;
    // 255 means no ink here. The first three inks are absent and the fourth is at 128, so the
    // colour is a grey of 128 in each component.
    const std::uint16_t cmyk[4] = {255, 255, 255, 128};
    std::memcpy(q.components, cmyk, sizeof cmyk);
    const msgConvertColor rgb = Serve<msgConvertColor>(q);
    EXPECT_EQ(rgb.components[0], 128);
    EXPECT_EQ(rgb.components[2], 128);
    // Equal spaces leave the components alone. The fourth is checked because a detour through
    // three components would lose it.
    q.sourceSpace = q.targetSpace = 3;
    EXPECT_EQ(Serve<msgConvertColor>(q).components[3], 128);

    // Static, so the lambda can count without a capture and still convert to a plain function
    // pointer.
    static int progressCalls = 0;
    record.progressProc = [](std::int32_t, std::int32_t) { ++progressCalls; };
    host.options.abortAfterMs = 0;
    msgProgressAndAbort p;
    // A negative done asks about abort without reporting progress: the host's progress procedure
    // must not be called, while the abort answer still comes back.
    p.done = -1;
    const msgProgressAndAbort answer = Serve<msgProgressAndAbort>(p);
    EXPECT_EQ(answer.abort, 1);
    EXPECT_EQ(answer.total, 1000);
    EXPECT_EQ(progressCalls, 0);
    // Out of the default total of 1000. This one is a real report and reaches the host once, even
    // though abort is still being asked for.
    p.done = 500;
    Serve<msgProgressAndAbort>(p);
    EXPECT_EQ(progressCalls, 1);
}

using SelectorsTest = PluginFixture;

TEST_F(SelectorsTest, AboutTouchesNothingPrepareCapsTheMemoryAndAHostWithoutCallbacksIsRefused) {
    // A value no selector is expected to store, so an untouched result can be told from one set to
    // 0.
    std::int16_t result = 77;
    DispatchSelector(kSelectorAbout, &record, &result);
    EXPECT_EQ(result, 77);
    EXPECT_EQ(State().globals, nullptr);
    // Prepare takes the smaller of the host's offer and 50 MiB (52428800 bytes); an offer of 1000
    // stays as it is.
    for (const auto& [offered, kept] : {std::pair{1 << 30, 52428800}, std::pair{1000, 1000}}) {
        record.maxSpace = offered;
        DispatchSelector(kSelectorPrepare, &record, &result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(record.maxSpace, kept);
    }
    EXPECT_EQ(record.bigDocumentData->PluginUsing32BitCoordinates, 1);
    // Start needs this callback. Without it the run ends with result 1, a code that needs no
    // further message from the host.
    record.displayPixels = nullptr;
    DispatchSelector(kSelectorStart, &record, &result);
    EXPECT_EQ(result, 1);
    // The failed start ran finish at once: the next run starts afresh.
    EXPECT_EQ(State().globals, nullptr);
    // The result outlives the globals, which are already gone at this point.
    EXPECT_EQ(State().lastResult, 1);
}

// Makes pidfd_open fail with `error` in this process from now on; false when the system
// refuses the filter.
bool FailPidfdOpen(int error) {
    // Loads the system call number; on a match the next instruction returns the error, otherwise
    // one instruction is skipped and the call is allowed.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (std::uint32_t(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // The kernel accepts a filter from an unprivileged process only after no_new_privs is set, so
    // the order matters. Neither setting can be undone, so the caller should be a process that is
    // about to end.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The write end of the child's pipe, at namespace level because the message box lambda cannot
// capture it.
int messagePipe = -1;

// Without a watchable process the link cannot notice a dead application: prepare refuses the
// run, telling the user unless the system could not even be asked.
TEST_F(SelectorsTest, PrepareRefusesASystemWhereTheApplicationCannotBeWatched) {
    // ENOSYS and EPERM mean that the call is not available here, which the user is told. EMFILE
    // means that descriptors ran out, which says nothing about the system, so the refusal is
    // silent.
    const struct {
        int error;
        bool message;
    } cases[] = {{ENOSYS, true}, {EPERM, true}, {EMFILE, false}};
    for (const auto& c : cases) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        // One child per case: the filter stays for the life of a process and would otherwise break
        // the later cases and tests.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(out[0]);
            // Exit code 3 is kept for a filter that could not be installed, so the parent can skip
            // instead of fail. _exit leaves without running the exit handlers or flushing the
            // buffers inherited from the parent.
            if (!FailPidfdOpen(c.error))
                ::_exit(3);
            messagePipe = out[1];
            record.messageBox = [](intptr_t, const char* caption, const char* text) {
                const std::string line = std::string(caption) + ": " + text;
                (void)!::write(messagePipe, line.data(), line.size());
            };
            // Above the 50 MiB cap, so a prepare that got as far as capping would show.
            record.maxSpace = 1 << 30;
            std::int16_t result = 77;
            DispatchSelector(kSelectorPrepare, &record, &result);
            ::_exit(result == 1 && record.maxSpace == 1 << 30 ? 0 : 4);
        }
        ::close(out[1]);
        std::string said;
        char buffer[512];
        // Reads until end of file, which comes only once no write end is open. The parent
        // therefore closes its own copy first, and the child's goes when it exits.
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, std::size_t(n));
        ::close(out[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 3)
            GTEST_SKIP() << "no system call filter can be installed here";
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.error;  // result 1, maxSpace untouched
        EXPECT_EQ(said, c.message ? "Error: This program is not compatible with this version of "
                                    "Microsoft Windows.  Please check the published system "
                                    "requirements."
                                  : "")
            << c.error;
    }
}

using MaskReadTest = PluginFixture;

TEST_F(MaskReadTest, TheSelectionIsKeptInTheDocumentDepthOverItsBoundsOrTheFilterRect) {
    MakeDocument(8, 6, 2, false);
    host.selection.assign(48, 0);
    // Offsets are y * 8 + x: the selected pixels are (3, 2), (4, 3) and (5, 4), whose half-open
    // bounds are x 3 to 6 and y 2 to 5.
    host.selection[2 * 8 + 3] = 1;
    host.selection[3 * 8 + 4] = 254;
    host.selection[4 * 8 + 5] = 255;
    // The selection was filled in after MakeDocument, so the record is set up again to take it in.
    host.SetUpRecord(record);
    host.big.PluginUsing32BitCoordinates = 1;
    ASSERT_EQ(ReadMaskUpFront(*g), 0);
    ASSERT_TRUE(g->maskBuffer);
    EXPECT_EQ(g->maskBuffer->rect, Rect(3, 2, 6, 5));
    auto at = [&](int x, int y) {
        return *reinterpret_cast<const std::uint16_t*>(g->maskBuffer->PixelAddress(x, y));
    };
    // Selection bytes scale from 255 to 32768. 1 gives 128.50 and 254 gives 32639.498; both are
    // expected as the next whole number up, while 255 must reach exactly 32768.
    EXPECT_EQ(at(3, 2), 129);
    EXPECT_EQ(at(4, 3), 32640);
    EXPECT_EQ(at(5, 4), 32768);
    EXPECT_EQ(at(4, 2), 0);

    // Top, left, bottom, right, unlike Rect's x0, y0, x1, y1. The filter rectangle is now smaller
    // than the document, so the mask covers it and not the selection's bounds.
    host.filterRect = {1, 1, 5, 7};
    host.SetUpRecord(record);
    host.big.PluginUsing32BitCoordinates = 1;
    ASSERT_EQ(ReadMaskUpFront(*g), 0);
    EXPECT_EQ(g->maskBuffer->rect, Rect(1, 1, 7, 5));

    // A failing advanceState ends the read. Its code is mapped as for render results, and the mask
    // kept from the successful read above must be dropped, not left in use.
    for (const auto& [code, result] :
         std::vector<std::pair<int, int>>{{-128, 1}, {-12100, -108}, {-50, -1}}) {
        // Static, so that the lambda can return it without a capture.
        static std::int16_t refusal;
        refusal = std::int16_t(code);
        record.advanceState = [] { return refusal; };
        EXPECT_EQ(ReadMaskUpFront(*g), result);
        EXPECT_FALSE(g->maskBuffer);
    }
}

using HostParametersTest = PluginFixture;

// What the host keeps with the filter between runs: the blob in a handle of its exact size,
// and no handle at all for an empty map; reading takes the handle's content whole.
TEST_F(HostParametersTest, TheHandleHoldsTheBlobOrNothing) {
    PluginParameterMap map;
    map[MakePluginKey("SEna")] = PluginValue::String("Wet Paper");
    map[MakePluginKey("PTbs")] = PluginValue::Long(25);
    map[MakePluginKey("NLnl")] = PluginValue::Bool(true);
    record.parameters = standin::NewHandle(3);  // the previous run's, replaced
    WriteHostParameters(map);
    ASSERT_TRUE(record.parameters);
    const std::vector<char> blob = EncodeParameters(map);
    // The size must match exactly, since the handle's length is what tells a reader where the last
    // record ends.
    ASSERT_EQ(standin::HandleSize(record.parameters), std::int32_t(blob.size()));
    EXPECT_EQ(std::vector<char>(*record.parameters, *record.parameters + blob.size()), blob);

    PluginParameterMap back;
    back[MakePluginKey("COcv")] = PluginValue::Int(1);  // discarded by the read
    ReadHostParameters(back);
    map[MakePluginKey("PTbs")] = PluginValue::Int(25);  // a long comes back an int
    EXPECT_EQ(back, map);

    WriteHostParameters({});
    EXPECT_EQ(record.parameters, nullptr);
    ReadHostParameters(back);
    EXPECT_EQ(back, map);  // no handle: the map keeps what it held
    // An empty handle is not the same as none: it counts as stored content without records, so the
    // read clears the map.
    record.parameters = standin::NewHandle(0);
    ReadHostParameters(back);
    EXPECT_TRUE(back.empty());
    // This handle was made by the test, so the test frees it, then clears the pointer so that
    // nothing reaches it later.
    standin::DisposeHandle(record.parameters);
    record.parameters = nullptr;
}

using KeptApplicationTest = PluginFixture;

// An application left running for the next run is still this library's child once the run's
// link is gone: when it ends it is reaped at the host's next call, leaving no zombie.
TEST_F(KeptApplicationTest, AnEndedKeptApplicationIsReapedAtTheNextCall) {
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, program, nullptr, nullptr, argv, environ), 0);
    g->childPid = child;
    // Must come before the reset: it takes the child out of the care of the link that is about to
    // be destroyed.
    g->KeepChildForNextRun();
    g.reset();  // the run's link ends; the application lives on
    auto state = [&] {
        QFile stat(QString("/proc/%1/stat").arg(child));
        if (!stat.open(QIODevice::ReadOnly))
            return QChar('-');  // reaped
        const QString text = QString::fromLatin1(stat.readAll());
        // The state letter follows the command name, which stands in parentheses and may itself
        // contain spaces or parentheses; hence the search for the last one and the step of 2 over
        // it and the space.
        return text.mid(text.lastIndexOf(')') + 2, 1).at(0);
    };
    // Waits for the end without reaping it, as the host would not yet.
    siginfo_t info{};
    // WNOWAIT leaves the child waitable, so it stays a zombie for ReapKeptChild to collect. A
    // plain wait would reap it here and leave nothing to test.
    ASSERT_EQ(::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT), 0);
    ASSERT_EQ(state(), QChar('Z'));
    // Static, because g no longer exists. Once the child is reaped its /proc entry is gone, which
    // state() reports as '-'.
    ServerProxy::ReapKeptChild();
    EXPECT_EQ(state(), QChar('-'));
}

using DescriptorTest = PluginFixture;

TEST_F(DescriptorTest, TextStopsAtItsFirstZeroUnitAndNewLayerKeysAreDropped) {
    standin::Descriptor d;
    auto text = [&](const char* key, std::u16string value) {
        standin::DescriptorValue v;
        v.type = std::uint32_t(MakePluginKey("TEXT"));
        v.text = std::move(value);
        d.entries.push_back({std::uint32_t(KeyFromText(key)), v});
    };
    // The length 4 is passed so that the string keeps its trailing zero unit; without it the
    // constructor would stop at three.
    text("NLrt", std::u16string(u"123\0", 4));
    text("SEna", u"Gr\u00fcn");
    text("NLfn", u"x");
    standin::DescriptorValue n;
    n.type = std::uint32_t(MakePluginKey("long"));
    n.integer = 42;
    d.entries.push_back({std::uint32_t(MakePluginKey("PTbs")), n});
    host.descriptorParameters.descriptor = standin::DescriptorToHandle(d);
    // The suites are held only during an entry call; hold them as one does.
    const void* suite = nullptr;
    record.sSPBasic->AcquireSuite("df135115-c769-11d0-8079-00c04fd7ec47", 2, &suite);
    // Stored before the next AcquireSuite, which overwrites the same local pointer.
    State().suites.descriptor = static_cast<const HostActionDescriptorSuite*>(suite);
    record.sSPBasic->AcquireSuite("AS ZString Suite", 1, &suite);
    State().suites.zstring = static_cast<const HostZStringSuite*>(suite);

    PluginParameterMap map;
    // An earlier value that the descriptor lacks; the read must discard it rather than merge with
    // it.
    map[MakePluginKey("COcv")] = PluginValue::Int(1);
    ReadScriptingDescriptor(map, *g);
    EXPECT_TRUE(State().descriptorSuppliedParameters);
    EXPECT_EQ(map[MakePluginKey("NLrt")].text, "123");
    EXPECT_EQ(map[MakePluginKey("SEna")].text, "Gr\xc3\xbcn");
    // Descriptor integers arrive as Long, whereas the parameter blob gives back Int.
    EXPECT_EQ(map[MakePluginKey("PTbs")], PluginValue::Long(42));
    // count() and not [], which would insert the missing key and pass it on to the write below.
    EXPECT_EQ(map.count(MakePluginKey("NLfn")), 0u);
    EXPECT_EQ(map.count(MakePluginKey("COcv")), 0u);

    WriteScriptingDescriptor(map, *g);
    const standin::Descriptor written =
        standin::HandleToDescriptorValue(host.descriptorParameters.descriptor);
    // Texts are written with a closing zero unit. PTbs is in the map but is not among the entries
    // written.
    EXPECT_EQ(standin::DescribeDescriptor(written), "NLrt TEXT 123\\0\nSEna TEXT Gr?n\\0\n");
    standin::DisposeHandle(host.descriptorParameters.descriptor);
}

TEST(LinkNameTest, OnlyTheNamesThePlugInMakesAreAttachedTo) {
    // A link name is one to five decimal digits and nothing else.
    for (const char* good : {"0", "7", "32767", "99999"})
        EXPECT_TRUE(IsLinkName(good)) << good;
    // Empty, too long, a letter, a path and a sign. The fifth kind, "12\0", is built with its
    // length so that the zero stays in the string and must be noticed.
    for (const std::string& bad : {std::string(), std::string("123456"), std::string("12a"),
                                   std::string("12\0", 3), std::string("../1"), std::string("-1")})
        EXPECT_FALSE(IsLinkName(bad)) << bad;
}

// A literal with its zero bytes. Every piece stands alone, so that no escape runs into the
// characters after it.
template <std::size_t N>
std::string S(const char (&text)[N]) {
    // N - 1 drops the literal's own terminator and keeps the zeros before it. Pieces are split
    // because "\x07" written together with the C of Corvane would be read as the single byte 0x7C.
    return std::string(text, N - 1);
}

// Codes and integers are stored little-endian: '8BIM' is stored as "MIB8".
using WaitNoticeTextTest = PluginFixture;

std::string shownNotice;

// The notice is in Japanese where the user's locale for messages says so, in English elsewhere.
TEST_F(WaitNoticeTextTest, TheNoticeSpeaksTheLanguageOfTheUsersLocale) {
    record.modalWait = [](const HostWaitNotice* notice, void*, HostTickProc) -> std::int16_t {
        shownNotice = notice->text;
        // Answers as if OK had been chosen, so runModal returns at once.
        return std::int16_t(notice->okCommand);
    };
    // The first nonempty variable decides, in the order LC_ALL, LC_MESSAGES, LANG; an empty one
    // counts as unset. The encoding does not matter, and "ja" without a country is enough.
    const struct {
        const char *all, *messages, *lang;
        bool japanese;
    } cases[] = {
        {"ja_JP.UTF-8", "", "", true},
        {"", "ja_JP.eucJP", "en_US.UTF-8", true},
        {"", "", "ja", true},
        {"C.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8", false},  // LC_ALL decides when it is set
        {"", "", "en_US.UTF-8", false},
        {"", "", "", false},
    };
    for (const auto& c : cases) {
        ScopedEnvironment all("LC_ALL", c.all), messages("LC_MESSAGES", c.messages),
            lang("LANG", c.lang);
        // Cleared so that a notice left from the previous round cannot satisfy this one.
        shownNotice.clear();
        g->runModal();
        EXPECT_EQ(shownNotice, c.japanese ? "Corvane のプラグインが他のウィンドウで実行中です。 "
                                            "ホスト アプリケーションに戻るには、Corvane "
                                            "のウィンドウで [OK] または [キャンセル] "
                                            "を押してください。"
                                          : kWaitDialogText)
            << c.all << "|" << c.messages << "|" << c.lang;
    }
}

TEST(PluginResourcesTest, PropertyListAndTerminologyHoldTheirRecordsByteForByte) {
    const std::string zero = S("\0\0\0\0");
    // After the version and a zero field comes the count, 12, then the properties: vendor, key, a
    // zero id, size and data. The data is padded with zeros to a multiple of four and the size
    // includes the padding: a length byte, the 12 characters of "Pigmora 3..." and 3 zeros make
    // 0x10. A changed text therefore needs its length byte, padding and size changed together.
    const std::string propertyList =
        S("\x01\0") + zero + S("\x0c\0\0\0") +                        //
        S("MIB8") + S("dnik") + zero + S("\x04\0\0\0") + S("MFB8") +  //
        S("MIB8") + S("eman") + zero + S("\x10\0\0\0") + S("\x0c") + S("Pigmora 3...") +
        S("\0\0\0") +                                                                //
        S("MIB8") + S("gtac") + zero + S("\x08\0\0\0") + S("\x07") + S("Corvane") +  //
        S("MIB8") + S("srev") + zero + S("\x04\0\0\0") + S("\0\0\x04\0") +           //
        S("MIB8") + S("68xw") + zero + S("\x14\0\0\0") + S("PigmoraEntryPoint") + S("\0\0\0") +
        S("MIB8") + S("oban") + zero + S("\x04\0\0\0") + S("\x01\0\0\0") +  //
        S("MIB8") + S("mtsh") + zero + S("\x20\0\0\0") + zero + S("30gp") + S("kb3p") +
        S("\xad\x3f") + S("Corvane Pigmora 3") + S("\0") +                  //
        S("MIB8") + S("edom") + zero + S("\x04\0\0\0") + S("\x10\0\0\0") +  //
        S("MIB8") + S("lbne") + zero + S("\x2c\0\0\0") +
        S("in( PSHOP_ImageMode, RGBMode, RGB48Mode )") + S("\0\0\0") +  //
        S("MIB8") + S("icif") + zero + S("\x1c\0\0\0") +
        S("\x01\x01\x0a\0\x01\x01\x0a\0\x01\x01\x0a\0\x01\x01\x0a\0") +
        S("\x01\x01\x0a\0\x01\x01\x0a\0\x01\x01\x0a\0") +  //
        S("MIB8") + S("23sm") + zero + S("\x08\0\0\0") + S("\xc0\xc6\x2d\0\xc0\xc6\x2d\0") +
        S("MIB8") + S("yllf") + zero + S("\x04\0\0\0") + S("\x80\0\0\0");
    const std::vector<std::uint8_t>& p = PropertyList();
    EXPECT_EQ(std::string(p.begin(), p.end()), propertyList);

    auto parameter = [](const std::string& name, const char* key, const char* type) {
        // The name is preceded by its length in one byte; three zero bytes close the record. Key
        // and type are passed already reversed, so "TXET" is TEXT.
        return std::string(1, char(name.size())) + name + key + type + S("\0") + S("\0\0");
    };
    // Unlike the property list, strings here are not padded: the next field follows directly after
    // the last character. The \x04 before the parameters is their count and must grow with them.
    // The codes 30gp and kb3p are the same as in the property list's mtsh record.
    const std::string terminology =
        S("\x01\0") + S("\x01") + S("\0") + S("\0\0") + S("\0\0") + S("\x01\0") +    //
        S("\x07") + S("Corvane") + S("\x11") + S("Corvane Pigmora 3") + S("30gp") +  //
        S("\x01\0") + S("\x01\0") + S("\x01\0") +                                    //
        S("\x10") + S("Pigmora 3 Filter") + S("\0") + S("30gp") + S("kb3p") +        //
        S("llun") + S("\0") + S("\0\0") + S("RmI#") + S("\0") + S("\0\xb0") +        //
        S("\x04\0") + parameter("Setting", "anES", "TXET") + parameter("Category", "acES", "TXET") +
        parameter("Modified", "omES", "loob") + parameter("User Setting", "suES", "loob") +
        S("\0\0") + S("\0\0") + S("\0\0");
    const std::vector<std::uint8_t>& t = Terminology();
    EXPECT_EQ(std::string(t.begin(), t.end()), terminology);
}

}  // namespace
}  // namespace pigmora::test
