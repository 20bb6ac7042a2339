// pigmora_make_textures <data folder> [<contact sheet>]
//
// Writes every brush texture the media load into <data folder>/BrushTextures/ and every
// paper texture into <data folder>/PaperTextures/, <data folder> being the folder that
// FactorySettingsFolder() resolves to at run time. Each texture is drawn from its own seed
// (its file name), so the same program always writes the same bytes. Every file is read back
// with QImage afterwards and must come back in the size, format and values the loaders expect.
// Optionally writes a contact sheet of the whole set. Exit code 1 for a bad command line, a
// file that could not be written, or one that does not read back as written.
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "ContactSheet.h"
#include "PngFile.h"
#include "TextureTable.h"

namespace pigmora::textures {
namespace {

std::uint64_t SeedOf(const char* name) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char* p = name; *p != '\0'; ++p) {
        h = (h ^ static_cast<unsigned char>(*p)) * 0x100000001b3ULL;
    }
    return h;
}

std::uint8_t ToByte(double v) {
    return static_cast<std::uint8_t>(std::floor(Clamp01(v) * 255.0 + 0.5));
}

// A tile repeats without a visible seam when the step across each wrap-around edge is no
// larger than the steps between neighbouring rows (or columns) inside it; the largest inner
// step is the yardstick, so grain that runs along an edge does not count as a seam.
bool Seamless(const std::vector<std::uint8_t>& g, int w, int h) {
    auto at = [&](int x, int y) {
        return static_cast<int>(g[static_cast<std::size_t>(y) * w + x]);
    };
    auto rowStep = [&](int y0, int y1) {
        double s = 0.0;
        for (int x = 0; x < w; ++x) {
            s += std::abs(at(x, y1) - at(x, y0));
        }
        return s / w;
    };
    auto columnStep = [&](int x0, int x1) {
        double s = 0.0;
        for (int y = 0; y < h; ++y) {
            s += std::abs(at(x1, y) - at(x0, y));
        }
        return s / h;
    };
    double rows = 0.0;
    for (int y = 0; y + 1 < h; ++y) {
        rows = std::max(rows, rowStep(y, y + 1));
    }
    double columns = 0.0;
    for (int x = 0; x + 1 < w; ++x) {
        columns = std::max(columns, columnStep(x, x + 1));
    }
    return rowStep(h - 1, 0) <= rows + 1.0 && columnStep(w - 1, 0) <= columns + 1.0;
}

bool Fail(const QString& path, const char* why) {
    std::fprintf(stderr, "pigmora_make_textures: %s: %s\n", qPrintable(path), why);
    return false;
}

// The brush loader takes a file only when Qt reads it as grey (r = g = b) with alpha.
bool CheckBrush(const QString& path, const BrushEntry& e, const std::vector<std::uint8_t>& grey,
                const std::vector<std::uint8_t>& alpha) {
    const QImage image(path);
    if (image.isNull()) {
        return Fail(path, "cannot be read back");
    }
    if (image.width() != e.width || image.height() != e.height) {
        return Fail(path, "reads back in another size");
    }
    if (image.format() != QImage::Format_ARGB32 || !image.isGrayscale() ||
        !image.hasAlphaChannel()) {
        return Fail(path, "does not read back as grey with alpha");
    }
    for (int y = 0; y < e.height; ++y) {
        for (int x = 0; x < e.width; ++x) {
            const QRgb p = image.pixel(x, y);
            const std::size_t i = static_cast<std::size_t>(y) * e.width + x;
            if (qRed(p) != grey[i] || qAlpha(p) != alpha[i]) {
                return Fail(path, "reads back with other values");
            }
        }
    }
    return true;
}

// The paper loader takes Indexed8 with a grey palette (and reads the palette entry's red).
bool CheckPaper(const QString& path, const std::vector<std::uint8_t>& grey) {
    const QImage image(path);
    if (image.isNull()) {
        return Fail(path, "cannot be read back");
    }
    if (image.width() != kPaperSize || image.height() != kPaperSize) {
        return Fail(path, "reads back in another size");
    }
    if (image.format() != QImage::Format_Indexed8 || !image.isGrayscale()) {
        return Fail(path, "does not read back as a grey palette image");
    }
    for (int y = 0; y < kPaperSize; ++y) {
        for (int x = 0; x < kPaperSize; ++x) {
            if (qRed(image.pixel(x, y)) != grey[static_cast<std::size_t>(y) * kPaperSize + x]) {
                return Fail(path, "reads back with other values");
            }
        }
    }
    return true;
}

QImage BrushPreview(const BrushEntry& e, const std::vector<std::uint8_t>& grey,
                    const std::vector<std::uint8_t>& alpha) {
    QImage image(e.width, e.height, QImage::Format_ARGB32);
    for (int y = 0; y < e.height; ++y) {
        for (int x = 0; x < e.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * e.width + x;
            image.setPixel(x, y, qRgba(grey[i], grey[i], grey[i], alpha[i]));
        }
    }
    return image;
}

int Run(const QString& root, const QString& sheetPath) {
    QElapsedTimer timer;
    timer.start();
    const QString brushDir = root + "/BrushTextures/";
    const QString paperDir = root + "/PaperTextures/";
    if (!QDir().mkpath(brushDir) || !QDir().mkpath(paperDir)) {
        std::fprintf(stderr, "pigmora_make_textures: cannot create the folders under %s\n",
                     qPrintable(root));
        return 1;
    }
    ContactSheet sheet;
    bool ok = true;
    QString section;
    // The comics shading pass refuses a layer whose screens differ in size.
    std::map<std::pair<int, bool>, std::pair<int, int>> screenSizes;
    for (const BrushEntry& e : BrushTable()) {
        const Brush b = e.generate({e.width, e.height, e.group, e.kind, e.variant, SeedOf(e.file)});
        const std::size_t n = static_cast<std::size_t>(e.width) * e.height;
        std::vector<std::uint8_t> grey(n);
        std::vector<std::uint8_t> alpha(n);
        bool covered = false;
        for (std::size_t i = 0; i < n; ++i) {
            grey[i] = ToByte(b.grey.v[i]);
            alpha[i] = ToByte(b.alpha.v[i]);
            covered = covered || alpha[i] != 0;
        }
        const QString path = brushDir + e.file;
        if (!covered) {
            ok = Fail(path, "lays down no paint");
            continue;
        }
        if (e.generate == ComicsScreen) {
            const auto key = std::make_pair(e.group, e.kind == 1 && e.variant == 1);
            const auto size = std::make_pair(e.width, e.height);
            if (e.width != e.height || (screenSizes.count(key) != 0 && screenSizes[key] != size)) {
                ok = Fail(path, "is not square or not the size of its layer's other screens");
            }
            screenSizes[key] = size;
            if (!Seamless(grey, e.width, e.height)) {
                ok = Fail(path, "does not tile");
            }
        }
        if (!WriteGreyAlphaPng(path, e.width, e.height, grey, alpha)) {
            ok = Fail(path, "cannot be written");
            continue;
        }
        ok = CheckBrush(path, e, grey, alpha) && ok;
        if (!sheetPath.isEmpty()) {
            if (section != e.medium) {
                section = e.medium;
                sheet.StartSection(section);
            }
            sheet.Add(QString(e.file).chopped(4), BrushPreview(e, grey, alpha),
                      e.generate == ComicsScreen ? ContactSheet::Show::Screen
                                                 : ContactSheet::Show::Brush);
        }
    }
    if (!sheetPath.isEmpty()) {
        sheet.StartSection("Papers");
    }
    for (const PaperEntry& e : PaperTable()) {
        const Field f = e.generate(kPaperSize, kPaperSize, SeedOf(e.file));
        const QString path = paperDir + e.file;
        const std::vector<std::uint8_t> grey = PaperBytes(f, e.depth, SeedOf(e.file));
        if (grey.empty()) {
            ok = Fail(path, "came out flat");
            continue;
        }
        if (!Seamless(grey, kPaperSize, kPaperSize)) {
            ok = Fail(path, "does not tile");
        }
        if (!WriteGreyPalettePng(path, kPaperSize, kPaperSize, grey)) {
            ok = Fail(path, "cannot be written");
            continue;
        }
        ok = CheckPaper(path, grey) && ok;
        if (!sheetPath.isEmpty()) {
            QImage preview(kPaperSize, kPaperSize, QImage::Format_Grayscale8);
            for (int y = 0; y < kPaperSize; ++y) {
                std::copy_n(grey.data() + static_cast<std::size_t>(y) * kPaperSize, kPaperSize,
                            preview.scanLine(y));
            }
            sheet.Add(QString(e.file).chopped(4), preview, ContactSheet::Show::Paper);
        }
    }
    if (!sheetPath.isEmpty() && !sheet.Render().save(sheetPath, "PNG")) {
        ok = Fail(sheetPath, "cannot be written");
    }
    std::printf("pigmora_make_textures: %d brushes, %d papers in %.1f s\n",
                static_cast<int>(BrushTable().size()), static_cast<int>(PaperTable().size()),
                timer.elapsed() / 1000.0);
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace pigmora::textures

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: pigmora_make_textures <data folder> [<contact sheet>]\n");
        return 1;
    }
    return pigmora::textures::Run(QString::fromLocal8Bit(argv[1]),
                                  argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString());
}
