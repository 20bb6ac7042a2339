// pigmora_standin_host: a host program of our own that loads PigmoraFilter, hands it a
// document read from a TIFF or JPEG file (8 or 16 bits, optional transparency and selection),
// drives prepare, start, continue (while pixels are asked) and finish, serves the record's
// procedures and suites, and writes the result. A shown run has the host's own window, over
// which the plug-in's wait notice stands while the application's window is open. With
// --describe it reads the library's property list (before any call of its entry point) and
// prints the filter's name, category and entry point. Exit 0 when every selector gave 0, 1 when
// one did not, 2 for bad arguments or files, 3 when the library or its entry cannot be loaded.
#include <dlfcn.h>

#include <QApplication>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "filter/FilterFactory.h"
#include "filter/SettingFile.h"
#include "imageio/ImageIO.h"
#include "platform/FileIdentity.h"
#include "platform/RuntimeFolder.h"
#include "remotehost/ParameterBlob.h"
#include "render/Pigmora.h"
#include "styles/Media.h"
#include "tools/standinhost/HostDocument.h"
#include "tools/standinhost/WaitNotice.h"

using namespace pigmora;
using namespace pigmora::standin;

namespace {
// Both codes are returned before any selector is called, so a caller can tell them from 1, which
// means that a selector, a delivery or the writing of the result failed.
constexpr int kExitBadArguments = 2;
constexpr int kExitNoLibrary = 3;

// What the command line says about this program's own work. Options that change how the record's
// services behave go into HostOptions instead, which Parse fills directly in the document.
struct Arguments {
    std::string plugin, in, out, alpha, selection, parameters, descriptorOut, log;
    int runs = 1;
    int stayMs = 0;
    bool describe = false;
};

// Printed when Parse refuses the command line. A new option has to be added both here and in the
// chain of comparisons in Parse.
const char* kUsage =
    "usage: pigmora_standin_host --plugin SO --describe\n"
    "       pigmora_standin_host --plugin SO --in DOC --out OUT.tif [--alpha A] "
    "[--selection S|x0,y0,x1,y1] [--lock-transparency] [--parameters S.f1s] [--silent] "
    "[--descriptor-out F] [--log F] [--enter-after MS] [--abort-after MS] [--abort-when F] "
    "[--no-color-services] [--16bit-coordinates] [--automation-helper] [--runs N] [--stay MS]\n";

// Accepts a whole decimal number from 0 to 1000000000 and leaves value untouched otherwise. "250"
// gives 250, while "250ms" fails because end stops at the m, and "-1" fails the range test. The -1
// that stands for "not set" in HostOptions therefore cannot be typed.
bool ParseInt(const char* text, int& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // An empty text needs its own test, since strtol then leaves end at the terminator and returns
    // 0. A number too large for long comes back as the largest long and fails the upper bound, so
    // the cast to int below cannot lose digits.
    if (!*text || *end || v < 0 || v > 1000000000)
        return false;
    value = int(v);
    return true;
}

// Fills both structures option by option, in any order; a repeated option overwrites the earlier
// value. On false they may be partly filled, and main then uses neither for a run.
bool Parse(int argc, char** argv, Arguments& a, HostOptions& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string k = argv[i];
        // Both helpers move i past the value they take, so the loop does not read it again as an
        // option. The value is taken as it stands, even when it begins with two dashes: "--in
        // --out" makes "--out" the input path.
        auto value = [&](std::string& target) {
            if (i + 1 >= argc)
                return false;
            target = argv[++i];
            return true;
        };
        auto number = [&](int& target) { return i + 1 < argc && ParseInt(argv[++i], target); };
        bool ok = true;
        if (k == "--plugin")
            ok = value(a.plugin);
        else if (k == "--in")
            ok = value(a.in);
        else if (k == "--out")
            ok = value(a.out);
        else if (k == "--alpha")
            ok = value(a.alpha);
        else if (k == "--selection")
            ok = value(a.selection);
        else if (k == "--parameters")
            ok = value(a.parameters);
        else if (k == "--descriptor-out")
            ok = value(a.descriptorOut);
        else if (k == "--log")
            ok = value(a.log);
        else if (k == "--enter-after")
            ok = number(o.enterAfterMs);
        else if (k == "--abort-after")
            ok = number(o.abortAfterMs);
        else if (k == "--abort-when")
            ok = value(o.abortWhenFile);
        else if (k == "--runs")
            ok = number(a.runs) && a.runs >= 1;
        else if (k == "--stay")
            ok = number(a.stayMs);
        else if (k == "--silent")
            o.silent = true;
        else if (k == "--describe")
            a.describe = true;
        else if (k == "--lock-transparency")
            o.lockTransparency = true;
        else if (k == "--no-color-services")
            o.noColorServices = true;
        else if (k == "--16bit-coordinates")
            o.bits16Coordinates = true;
        else if (k == "--automation-helper")
            o.automationHelper = true;
        else
            ok = false;
        if (!ok)
            return false;
    }
    // The library is needed in both modes; a document and an output only for a run. Whether those
    // files are usable is decided later, by CheckOutput and LoadDocument.
    return !a.plugin.empty() && (a.describe || (!a.in.empty() && !a.out.empty()));
}

// Reads four bytes as a little-endian number on any machine and at any alignment: 01 02 00 00
// gives 513. The property list's fields follow one another without regard to alignment, so a
// pointer cast would not do.
std::uint32_t ReadU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Puts the first character in the highest byte, so Code("name") is 0x6E616D65. As ReadU32 takes
// the lowest byte first, a key matches when its characters lie reversed in the list, as "eman".
constexpr std::uint32_t Code(const char (&c)[5]) {
    return std::uint32_t(std::uint8_t(c[0])) << 24 | std::uint32_t(std::uint8_t(c[1])) << 16 |
           std::uint32_t(std::uint8_t(c[2])) << 8 | std::uint32_t(std::uint8_t(c[3]));
}

// What a host shows of the filter before it runs it, read from the library's property list.
int Describe(void* library) {
    auto resource = reinterpret_cast<PigmoraResourceProc>(::dlsym(library, "PigmoraResource"));
    std::int32_t size = 0;
    // A missing PigmoraResource symbol and a missing resource both end as a null pipl. Ten bytes
    // are the least that holds the count at offset 6 and lets the entries start at offset 10.
    const std::uint8_t* pipl = resource ? resource("PIPL", 16301, &size) : nullptr;
    if (!pipl || size < 10) {
        std::fprintf(stderr, "the library has no property list\n");
        return kExitNoLibrary;
    }
    const std::uint8_t* end = pipl + size;
    const std::uint32_t count = ReadU32(pipl + 6);
    const std::uint8_t* p = pipl + 10;
    std::string name, category, entry;
    // The count comes from the library, so it is not relied on alone: the walk also ends when
    // fewer than 16 bytes, the size of an entry's fixed part, are left.
    for (std::uint32_t i = 0; i < count && end - p >= 16; ++i) {
        const std::uint32_t key = ReadU32(p + 4);
        const std::uint32_t length = ReadU32(p + 12);
        const std::uint8_t* data = p + 16;
        // Compared with the bytes that remain rather than by adding length to a pointer, which
        // could run past the end for a huge length. The entries read so far are kept.
        if (length > std::uint32_t(end - data))
            break;
        // A length byte followed by the characters. The result is held to the entry's own size:
        // with length 5 and a first byte of 200, only the 4 characters that follow are taken.
        const auto pascal = [&] {
            return length > 0 ? std::string(reinterpret_cast<const char*>(data) + 1,
                                            std::min<std::size_t>(data[0], length - 1))
                              : std::string();
        };
        if (key == Code("name"))
            name = pascal();
        else if (key == Code("catg"))
            category = pascal();
        else if (key == Code("wx86"))
            entry = std::string(reinterpret_cast<const char*>(data),
                                strnlen(reinterpret_cast<const char*>(data), length));
        // The next entry begins directly after this one's data, so length must count every byte up
        // to it.
        p = data + length;
    }
    std::printf("name: %s\ncategory: %s\nentry: %s\n", name.c_str(), category.c_str(),
                entry.c_str());
    // The name alone decides the result; an absent category or entry point is printed as an empty
    // value.
    return name.empty() ? kExitNoLibrary : 0;
}

// A file the host cannot use: its path and why.
struct FileProblem {
    std::string text;
};

// Never returns, which lets ReadImage end its catch branches without a value. Main catches the
// exception around the loading steps, prints the text and exits with 2.
[[noreturn]] void Problem(const std::string& path, const std::string& cause) {
    throw FileProblem{path + ": " + cause};
}

std::string Local(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

// Returns an image that is never null or empty; every failure leaves as a FileProblem. One thrown
// inside the try block passes both handlers, as neither catches that type, so its message is not
// wrapped a second time.
std::shared_ptr<KVImageBuffer> ReadImage(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists())
        Problem(path, "no such file");
    if (!info.isFile())
        Problem(path, "not a file");
    try {
        ImageIO io;
        io.Read(QString::fromStdString(path));
        if (!io.image || io.image->rect.IsEmpty())
            Problem(path, "the image is empty");
        return io.image;
    } catch (const ImageIOException& e) {
        Problem(path, Local(e.message));
    } catch (const std::bad_alloc&) {
        Problem(path, "out of memory");
    }
}

// The result is written as TIFF or JPEG into an existing folder, never over the document.
void CheckOutput(const Arguments& a) {
    const QString out = QString::fromStdString(a.out);
    const QFileInfo info(out);
    const QString suffix = info.suffix().toLower();
    if (suffix != "tif" && suffix != "tiff" && suffix != "jpg" && suffix != "jpeg")
        Problem(a.out, "the output is written as TIFF (.tif, .tiff) or JPEG (.jpg, .jpeg)");
    if (info.isDir())
        Problem(a.out, "the output is a folder");
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        Problem(a.out, "the output's folder " + Local(folder.filePath()) + " does not exist");
    if (!folder.isWritable())
        Problem(a.out, "the output's folder " + Local(folder.filePath()) + " cannot be written");
    // Compared through FileIdentity and not as path texts. The input has to survive until the end
    // in any case, because WriteResult reads it once more.
    if (FileIdentity(out) == FileIdentity(QString::fromStdString(a.in)))
        Problem(a.out, "the output is the input document; name another file");
}

// Returns plane c of one pixel in the buffer's own depth, 0..255 or 0..32768; callers convert with
// To8 or ToDepth. The 16-bit value is copied out bytewise, so the address need not be aligned.
int Value(const KVImageBuffer& b, int x, int y, int c) {
    const unsigned char* p = b.PixelAddress(x, y) + c * b.bytesPerChannel;
    if (b.bytesPerChannel == 1)
        return *p;
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Scales 0..32768 to 0..255, rounding to the nearest by adding half the divisor before the shift:
// 16384 gives (4177920 + 16384) >> 15 = 128, and 32768 gives 255.
int To8(int v, int bpc) {
    return bpc == 1 ? v : int((unsigned(v) * 255 + 16384) >> 15);
}

// Takes a value between the two depths. Going up, 255 gives exactly 32768 and 128 gives 4194432 /
// 255 = 16448, which To8 turns back into 128. The unsigned product stays far below 32 bits for
// values in range.
int ToDepth(int v, int from, int to) {
    if (from == to)
        return v;
    return to == 1 ? To8(v, 2) : int((unsigned(v) * 32768 + 128) / 255);
}

// Fills the document from the named files: size and depth first, then the planes, then the
// selection. The alpha must be known before planes() is asked, since hasAlpha changes the number
// of planes and with it every offset in pixels.
void LoadDocument(const Arguments& a, HostDocument& d) {
    const auto image = ReadImage(a.in);
    d.width = image->rect.Width();
    d.height = image->rect.Height();
    if (d.width > 30000 || d.height > 30000)
        Problem(a.in, "larger than 30000 pixels on a side");
    d.bytesPerChannel = image->bytesPerChannel;
    d.documentName = QFileInfo(QString::fromStdString(a.in)).fileName().toStdString();
    std::shared_ptr<KVImageBuffer> alpha;
    if (!a.alpha.empty()) {
        alpha = ReadImage(a.alpha);
        if (alpha->rect != image->rect)
            Problem(a.alpha, "the alpha is not the document's size");
        d.hasAlpha = true;
    }
    const int np = d.planes(), bpc = d.bytesPerChannel;
    // The cast comes first so that the whole product is computed in size_t: 30000 x 30000 pixels
    // of 4 planes and 2 bytes are 7.2 billion bytes, more than an int holds.
    d.pixels.assign(std::size_t(d.width) * d.height * np * bpc, 0);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            for (int c = 0; c < np; ++c) {
                // Planes 0 to 2 come from the image; plane 3 exists only with an alpha file, whose
                // first plane is brought to the document's depth, as the two files may differ in
                // it.
                const int v = c < 3 ? Value(*image, x, y, c)
                                    : ToDepth(Value(*alpha, x, y, 0), alpha->bytesPerChannel, bpc);
                // Copies the low bpc bytes of the int, which come first on a little-endian
                // machine. For width 100, 4 planes and 2 bytes, plane 1 of the pixel at x 3, y 2
                // lies at ((200 + 3) * 4 + 1) * 2 = 1626.
                std::memcpy(&d.pixels[((std::size_t(y) * d.width + x) * np + c) * bpc], &v, bpc);
            }
    // Rectangles are given as top, left, bottom, right. The whole document is filtered unless a
    // typed rectangle narrows this below; a selection read from a file leaves it whole and acts
    // through its mask.
    d.filterRect = {0, 0, d.height, d.width};
    if (!a.selection.empty()) {
        int x0, y0, x1, y1;
        char tail = 0;
        d.selection.assign(std::size_t(d.width) * d.height, 0);
        // The %c catches trailing text: "10,20,110,70" converts exactly 4 items, while
        // "10,20,110,70x" converts 5 and is taken as a file name, like every other text.
        if (std::sscanf(a.selection.c_str(), "%d,%d,%d,%d%c", &x0, &y0, &x1, &y1, &tail) == 4) {
            if (!(0 <= x0 && x0 < x1 && x1 <= d.width && 0 <= y0 && y0 < y1 && y1 <= d.height))
                Problem(a.selection, "the rectangle is not inside the document");
            for (int y = y0; y < y1; ++y)
                std::memset(&d.selection[std::size_t(y) * d.width + x0], 255, std::size_t(x1 - x0));
            // The command line gives x before y, the rectangle y before x: "10,20,110,70" becomes
            // {20, 10, 70, 110}. Right and bottom are exclusive, so it is 100 wide and 50 high.
            d.filterRect = {y0, x0, y1, x1};
        } else {
            const auto s = ReadImage(a.selection);
            if (s->rect != image->rect)
                Problem(a.selection, "the selection is not the document's size");
            for (int y = 0; y < d.height; ++y)
                for (int x = 0; x < d.width; ++x)
                    d.selection[std::size_t(y) * d.width + x] =
                        std::uint8_t(To8(Value(*s, x, y, 0), s->bytesPerChannel));
        }
    }
}

// Turns a setting file into the parameter blob that a run finds in its record. The filter maker
// and media are registered first, then a filter fills the map with its own values before the file
// is read into it.
void LoadParameters(const std::string& path, HostHandle& handle) {
    InstallPigmoraFilterMaker();
    RegisterMedia();
    const std::shared_ptr<Filter> filter = CreateFilter(0);
    if (!filter)
        Problem(path, "no filter to read the parameters for");
    ParameterMap map;
    filter->ResetParameters(map);
    const QFileInfo info(QString::fromStdString(path));
    if (!info.isFile())
        Problem(path, info.exists() ? "not a file" : "no such file");
    if (!SettingFile().Read(QString::fromStdString(path), map))
        Problem(path, "not a readable setting file (.f1s) of this product");
    const std::vector<char> blob = EncodeParameterBlob(map);
    // The handle is a pointer to the master pointer, hence the single dereference for the copy. It
    // belongs to the document from here on and is disposed of at the end of main.
    handle = NewHandle(std::int32_t(blob.size()));
    std::memcpy(*handle, blob.data(), blob.size());
}

// Writes the colour planes only: each pixel is found with the document's full stride np, but just
// 3 * bpc bytes are copied, so a transparency plane is skipped. False means that nothing usable
// was written, and the cause is already on stderr.
bool WriteResult(const Arguments& a, const HostDocument& d) {
    auto out = std::make_shared<KVImageBuffer>(Rect(0, 0, d.width, d.height), d.bytesPerChannel, 3);
    const int np = d.planes(), bpc = d.bytesPerChannel;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            std::memcpy(out->PixelAddress(x, y),
                        &d.pixels[(std::size_t(y) * d.width + x) * np * bpc], std::size_t(3 * bpc));
    try {
        ImageIO io;
        io.Read(QString::fromStdString(a.in));
        io.Save(QString::fromStdString(a.in), QString::fromStdString(a.out), out, 0.9f);
        // Lines the image writer reports as left out are passed on to the user; they do not make
        // the run fail.
        for (const QString& line : io.leftOut)
            std::fprintf(stderr, "%s\n", Local(line).c_str());
    } catch (const ImageIOException& e) {
        std::fprintf(stderr, "cannot write %s: %s\n", a.out.c_str(), Local(e.message).c_str());
        return false;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "cannot write %s: out of memory\n", a.out.c_str());
        return false;
    }
    return true;
}

// The descriptor of a later run under the automation helper.
HostHandle AttachDescriptor() {
    Descriptor d;
    DescriptorValue v;
    v.type = 0x626F6F6C;  // 'bool'
    v.integer = 1;
    d.entries.push_back({0x4E4C6170, v});  // 'NLap'
    return DescriptorToHandle(d);
}
}  // namespace

// The order matters: arguments before the Qt application, whose kind depends on them; files before
// the library, so that a bad file ends with 2 without loading any plug-in code; the host window
// before the runs, which need its handle.
int main(int argc, char** argv) {
    UsePrivateRuntimeFolderWhenUnset();
    Arguments a;
    HostDocument& d = HostDocument::Current();
    const bool parsed = Parse(argc, argv, a, d.options);
    // Only a shown run has windows; the others need no display.
    const bool shown = parsed && !a.describe && !d.options.silent;
    // Qt sees the program's name alone: "--plugin" is an option of its own.
    int qtArgc = 1;
    // Qt keeps a reference to the argument count, so qtArgc is declared before app and thus
    // outlives it.
    std::unique_ptr<QCoreApplication> app = shown
                                                ? std::make_unique<QApplication>(qtArgc, argv)
                                                : std::make_unique<QCoreApplication>(qtArgc, argv);
    if (!parsed) {
        std::fputs(kUsage, stderr);
        return kExitBadArguments;
    }
    if (a.describe) {
        // RTLD_NOW resolves every symbol here, so a library with a missing dependency fails with a
        // message now and not in the middle of a call. RTLD_LOCAL keeps its symbols from serving
        // libraries loaded later.
        void* library = ::dlopen(a.plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "cannot load %s: %s\n", a.plugin.c_str(), ::dlerror());
            return kExitNoLibrary;
        }
        const int code = Describe(library);
        ::dlclose(library);
        return code;
    }
    FILE* log = nullptr;
    if (!a.log.empty()) {
        log = std::fopen(a.log.c_str(), "w");
        if (!log) {
            std::fprintf(stderr, "cannot open the log %s: %s\n", a.log.c_str(),
                         std::strerror(errno));
            return kExitBadArguments;
        }
        // Without --log the document goes on logging to stderr, its default.
        d.log = log;
    }
    try {
        CheckOutput(a);
        LoadDocument(a, d);
        if (!a.parameters.empty())
            LoadParameters(a.parameters, d.parametersHandle);
    } catch (const FileProblem& problem) {
        std::fprintf(stderr, "cannot use %s\n", problem.text.c_str());
        return kExitBadArguments;
    }
    void* library = ::dlopen(a.plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "cannot load %s: %s\n", a.plugin.c_str(), ::dlerror());
        return kExitNoLibrary;
    }
    auto entry = reinterpret_cast<PigmoraEntryPointProc>(::dlsym(library, "PigmoraEntryPoint"));
    if (!entry) {
        std::fprintf(stderr, "no PigmoraEntryPoint in %s\n", a.plugin.c_str());
        return kExitNoLibrary;
    }
    std::unique_ptr<HostWindow> window;
    if (shown) {
        window = std::make_unique<HostWindow>(QString::fromStdString(d.documentName));
        window->show();
        // Asking for winId makes Qt create the native window, so the plug-in gets a real handle to
        // place its own windows by.
        d.platform.hwnd = intptr_t(window->winId());
        // Holds references to window and d, which both outlive the runs that call it. A notice is
        // built for each wait and destroyed when the wait returns.
        d.waitWindow = [&window, &d](const HostWaitNotice& notice, void* refCon,
                                     HostTickProc tick) {
            WaitNotice wait(window.get(), notice);
            return std::int16_t(wait.Run(refCon, tick, d.options.enterAfterMs));
        };
    }
    // One failure in any run is enough to clear this, and it is never set again; it decides both
    // whether a result is written and the exit code.
    bool allZero = true;
    bool rendered = false;
    for (int run = 1; run <= a.runs; ++run) {
        // Each run starts from a fresh record and a zero data word. Only the document and the
        // parameters handle carry over to the next one.
        FilterRecord record;
        d.started = std::chrono::steady_clock::now();
        d.descriptorParameters = HostDescriptorParameters{};
        if (run > 1)
            d.descriptorParameters.descriptor = AttachDescriptor();
        d.SetUpRecord(record);
        // The plug-in receives the address of this word with every selector of the run, so a value
        // it stores in prepare is still there in finish.
        intptr_t data = 0;
        auto call = [&](std::int16_t selector, const char* name) {
            std::int16_t result = 0;
            entry(selector, &record, &data, &result);
            d.Log("run %d %s result %d\n", run, name, result);
            if (result != 0)
                allZero = false;
            return result;
        };
        call(kSelectorPrepare, "prepare");
        d.Log("maxSpace %d\n", record.maxSpace);
        // Only start decides whether pixels are served. A non-zero start skips both continue and
        // finish; a non-zero prepare is merely counted in allZero.
        if (call(kSelectorStart, "start") == 0) {
            bool continued = true;
            while (continued) {
                // The host delivers what start or the last continue asked for.
                d.CommitOutput();
                // CommitOutput has to come before this, since a new delivery may replace the
                // buffers that the last call wrote into. A request outside the document counts as
                // a failure and ends the loop, but finish is still called.
                if (!d.Deliver()) {
                    allZero = false;
                    break;
                }
                auto empty = [](const HostRect32& r) {
                    return !(r.left < r.right && r.top < r.bottom);
                };
                // With big document data in use the plug-in states its requests in the 32-bit
                // rectangles; otherwise those of the record itself are widened to the same type.
                const HostRect32 in = record.bigDocumentData
                                          ? d.big.inRect32
                                          : HostRect32{record.inRect.top, record.inRect.left,
                                                       record.inRect.bottom, record.inRect.right};
                const HostRect32 out =
                    record.bigDocumentData
                        ? d.big.outRect32
                        : HostRect32{record.outRect.top, record.outRect.left, record.outRect.bottom,
                                     record.outRect.right};
                // Two empty rectangles are how the plug-in says it is done. One that asks for
                // output alone, or input alone, still gets its continue.
                if (empty(in) && empty(out))
                    break;
                continued = call(kSelectorContinue, "continue") == 0;
            }
            // Needed when a non-zero continue ended the loop, because the output of that call has
            // not been taken yet.
            d.CommitOutput();
            call(kSelectorFinish, "finish");
            rendered = true;
        }
        if (!a.descriptorOut.empty() && d.descriptorParameters.descriptor) {
            // The file is replaced on each run that has a descriptor, so after several runs it
            // holds the last one. It must be written before the handle is disposed of below.
            std::ofstream f(a.descriptorOut, std::ios::binary | std::ios::trunc);
            f << DescribeDescriptor(HandleToDescriptorValue(d.descriptorParameters.descriptor));
        }
        DisposeHandle(d.descriptorParameters.descriptor);
        d.descriptorParameters.descriptor = nullptr;
        // The plug-in may have put another handle in the record, so it is taken back from there;
        // the next run, or the disposal at the end, then uses the current one.
        d.parametersHandle = record.parameters;
    }
    // Written once, after the last run, and only if no selector or delivery failed; otherwise the
    // output file is not touched. A failed write turns the exit code into 1.
    if (rendered && allZero && !WriteResult(a, d))
        allZero = false;
    // A host program goes on running after its filter runs; an application kept alive for it
    // must then end by its own deadline, not by finding the host gone.
    if (a.stayMs > 0) {
        d.Log("staying %d ms\n", a.stayMs);
        // The library stays loaded during this pause, and it is closed only after the handles and
        // the log are finished with.
        std::this_thread::sleep_for(std::chrono::milliseconds(a.stayMs));
    }
    DisposeHandle(d.parametersHandle);
    if (log)
        std::fclose(log);
    ::dlclose(library);
    return allZero ? 0 : 1;
}
