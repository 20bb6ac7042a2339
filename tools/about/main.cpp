// pigmora_make_about <output folder> <credits text>
//
// Paints the about box's two logos (the product's word mark over a painted swash, and the
// maker's round mark), copies the credits text beside them and writes <output folder>/about.qrc
// listing ":/product_logo.png", ":/company_logo.png" and ":/credits.txt". Every picture is
// drawn from fixed shapes and colours, so the program writes the same bytes on every run.
// Exit code 1 for a bad command line or a file that could not be written.
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <cstdio>

namespace {

// A tapering brush stroke along a gentle wave, shaded from ochre through rose to blue.
QImage ProductLogo() {
    QImage image(360, 110, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath swash;
    swash.moveTo(18, 78);
    swash.cubicTo(90, 40, 170, 104, 250, 62);
    swash.cubicTo(290, 42, 322, 44, 344, 52);
    swash.cubicTo(320, 58, 292, 60, 256, 80);
    swash.cubicTo(172, 118, 96, 68, 18, 78);
    QLinearGradient paint(0, 0, 360, 0);
    paint.setColorAt(0.0, QColor(0xe0, 0xa1, 0x3a));
    paint.setColorAt(0.5, QColor(0xd0, 0x58, 0x6c));
    paint.setColorAt(1.0, QColor(0x3a, 0x6e, 0xc0));
    p.fillPath(swash, paint);
    for (int i = 0; i < 7; ++i) {
        const QColor dab = QColor::fromHsv((30 + i * 40) % 360, 140, 220, 160);
        p.setPen(Qt::NoPen);
        p.setBrush(dab);
        p.drawEllipse(QPointF(40 + i * 46, 88 - (i % 3) * 6), 4.0 + i % 2, 4.0 + i % 2);
    }
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(56);
    font.setBold(true);
    font.setItalic(true);
    p.setFont(font);
    p.setPen(QColor(0x2d, 0x30, 0x36));
    p.drawText(QRect(0, 0, 360, 80), Qt::AlignCenter, QStringLiteral("Pigmora"));
    return image;
}

// A dark disc holding a light crescent and an accent dot.
QImage CompanyLogo() {
    QImage image(72, 72, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2d, 0x30, 0x36));
    p.drawEllipse(QRectF(2, 2, 68, 68));
    QPainterPath crescent;
    crescent.addEllipse(QRectF(14, 14, 44, 44));
    QPainterPath bite;
    bite.addEllipse(QRectF(30, 18, 36, 36));
    p.setBrush(QColor(0xf2, 0xee, 0xe6));
    p.drawPath(crescent.subtracted(bite));
    p.setBrush(QColor(0xd0, 0x58, 0x6c));
    p.drawEllipse(QRectF(44, 30, 12, 12));
    return image;
}

bool Fail(const QString& path) {
    std::fprintf(stderr, "pigmora_make_about: %s cannot be written\n", qPrintable(path));
    return false;
}

bool Save(const QImage& image, const QString& path) {
    return image.save(path, "PNG") || Fail(path);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: pigmora_make_about <output folder> <credits text>\n");
        return 1;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(root)) {
        Fail(root);
        return 1;
    }
    bool ok = Save(ProductLogo(), root + "/product_logo.png");
    ok = Save(CompanyLogo(), root + "/company_logo.png") && ok;
    const QString credits = root + "/credits.txt";
    QFile::remove(credits);
    if (!QFile::copy(QString::fromLocal8Bit(argv[2]), credits))
        ok = Fail(credits) && ok;
    const QByteArray qrc =
        "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n"
        "  <file>product_logo.png</file>\n  <file>company_logo.png</file>\n"
        "  <file>credits.txt</file>\n</qresource>\n</RCC>\n";
    QSaveFile file(root + "/about.qrc");
    if (!file.open(QIODevice::WriteOnly) || file.write(qrc) != qrc.size() || !file.commit())
        ok = Fail(root + "/about.qrc") && ok;
    return ok ? 0 : 1;
}
