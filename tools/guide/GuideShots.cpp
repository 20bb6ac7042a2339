// pigmora_guide_shots --data DIR --photo P --out DIR
// Pictures of the real filter window for the user guide, made without a display: the product
// dialog is built over the stand-alone host on the offscreen platform, its preview is left to
// finish, and the window is grabbed. Each picture NAME.png gets numbered marks on the window's
// parts and NAME.tsv beside it naming them (number, part). DIR of --data is the product's data
// folder (factory settings, textures); preferences and user settings live in a temporary folder
// for the run. Exit code 0 when every picture was written, 1 otherwise, 2 for bad arguments.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <cstdio>

#include "app/BaseGraphicsApplication.h"
#include "app/StandaloneHostAdapter.h"
#include "filter/GeneralFilter.h"
#include "platform/AppFolders.h"
#include "render/Pigmora.h"
#include "styles/Media.h"
#include "ui/preview/MultipleThumbnailsWidget.h"
#include "ui/preview/Preview.h"
#include "ui/preview/PreviewView.h"
#include "ui/preview/ThumbnailWidget.h"
#include "ui/settings/SettingsTreeWidget.h"
#include "ui/window/CustomButton.h"
#include "ui/window/PigmoraDialog.h"
#include "ui/window/TabWidget.h"

using namespace pigmora;

namespace {

// The window's parts the pictures point at.
class GuideWindow : public PigmoraDialog {
public:
    using PigmoraDialog::m_FactoryTree;
    using PigmoraDialog::m_HandButton;
    using PigmoraDialog::m_InPreviewButton;
    using PigmoraDialog::m_LayersPage;
    using PigmoraDialog::m_Navigator;
    using PigmoraDialog::m_NextButton;
    using PigmoraDialog::m_OkButton;
    using PigmoraDialog::m_Preview;
    using PigmoraDialog::m_PreviewView;
    using PigmoraDialog::m_RenderingThumbnails;
    using PigmoraDialog::m_SplitModeCombo;
    using PigmoraDialog::m_Tabs;
    using PigmoraDialog::m_ThumbnailStrip;
    using PigmoraDialog::m_UserTree;
    using PigmoraDialog::m_ZoomCombo;
    using PigmoraDialog::m_ZoomToolButton;
    using PigmoraDialog::PigmoraDialog;
    using PigmoraDialog::setHandDrag;
    using PigmoraDialog::setInPreviewTool;
};

struct Mark {
    QWidget* widget;
    QString part;
    // Where the mark sits: a point of the part, as fractions of its width and height, moved by
    // `offset` pixels, so that a mark beside a small control leaves the control readable.
    QPointF at = {0.5, 0.5};
    QPoint offset = {0, 0};
};
// Above a small control of the toolbar or the button row.
constexpr QPointF kTop(0.5, 0.0);
constexpr QPoint kAbove(0, -18);

constexpr QSize kWindowSize(1280, 800);

// Processes events until the preview has finished every step and every thumbnail of the batch
// strip is painted, so the picture is the same on every run; false when the deadline passed.
bool WaitForWindow(GuideWindow& window, const bool& previewDone) {
    QDeadlineTimer deadline(180000);
    auto finished = [&] {
        return previewDone && !window.m_RenderingThumbnails &&
               (!window.m_ThumbnailStrip || window.m_ThumbnailStrip->isHidden() ||
                window.m_ThumbnailStrip->PendingImages().isEmpty());
    };
    // Finished for half a second on end: the last repaints and the strip's scrolling are done,
    // and no thumbnail was queued behind the preview.
    int quiet = 0;
    while (quiet < 10 && !deadline.hasExpired()) {
        QTest::qWait(50);
        quiet = finished() ? quiet + 1 : 0;
    }
    if (quiet < 10) {
        std::fprintf(stderr, "pigmora_guide_shots: the window did not finish painting\n");
        return false;
    }
    return true;
}

// Numbered marks, red discs with white numbers, at each part.
QImage Marked(GuideWindow& window, const QList<Mark>& marks) {
    QImage picture = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(15);
    painter.setFont(font);
    constexpr int kRadius = 13;
    for (int i = 0; i < marks.size(); ++i) {
        const Mark& mark = marks[i];
        if (!mark.widget || !mark.widget->isVisible())
            continue;
        const QRect area(mark.widget->mapTo(&window, QPoint(0, 0)), mark.widget->size());
        QPoint centre = QPoint(area.left() + int(area.width() * mark.at.x()),
                               area.top() + int(area.height() * mark.at.y())) +
                        mark.offset;
        centre.setX(std::clamp(centre.x(), kRadius + 1, picture.width() - kRadius - 2));
        centre.setY(std::clamp(centre.y(), kRadius + 1, picture.height() - kRadius - 2));
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(QColor(200, 30, 30));
        painter.drawEllipse(centre, kRadius, kRadius);
        painter.drawText(QRect(centre - QPoint(kRadius, kRadius), QSize(2 * kRadius, 2 * kRadius)),
                         Qt::AlignCenter, QString::number(i + 1));
    }
    return picture;
}

bool Save(const QString& folder, const QString& name, const QImage& picture,
          const QList<Mark>& marks) {
    QSaveFile image(QDir(folder).filePath(name + ".png"));
    if (!image.open(QIODevice::WriteOnly) || !picture.save(&image, "PNG") || !image.commit()) {
        std::fprintf(stderr, "pigmora_guide_shots: cannot write %s\n",
                     qPrintable(image.fileName()));
        return false;
    }
    QSaveFile parts(QDir(folder).filePath(name + ".tsv"));
    QByteArray text;
    for (int i = 0; i < marks.size(); ++i) {
        if (marks[i].widget && marks[i].widget->isVisible())
            text += QByteArray::number(i + 1) + '\t' + marks[i].part.toUtf8() + '\n';
    }
    if (!parts.open(QIODevice::WriteOnly) || parts.write(text) < 0 || !parts.commit()) {
        std::fprintf(stderr, "pigmora_guide_shots: cannot write %s\n",
                     qPrintable(parts.fileName()));
        return false;
    }
    return true;
}

// The window over the photos, shown at the guide's size with its preview finished.
struct Session {
    explicit Session(const QStringList& photos) {
        filter = CreateGeneralFilter(&host, 0);
        host.AddFiles(photos);
        window = std::make_unique<GuideWindow>();
        window->PrepareForDisplay();
        window->resize(kWindowSize);
        QObject::connect(window->m_Preview, &Preview::PreviewProcessingDone,
                         [this] { previewDone = true; });
        window->show();
    }
    ~Session() {
        window.reset();
        if (filter)
            DeleteGeneralFilter(filter);
    }
    bool Ready() { return window && WaitForWindow(*window, previewDone); }
    void Restart() { previewDone = false; }

    StandaloneHostAdapter host;
    IGeneralFilter* filter = nullptr;
    std::unique_ptr<GuideWindow> window;
    bool previewDone = false;
};

QList<Mark> WindowMarks(GuideWindow& w) {
    return {
        {w.m_PreviewView,
         QStringLiteral("The preview: the painting as it will be saved"),
         {0.5, 0.08}},
        {w.m_Navigator,
         QStringLiteral("The navigator: the whole photo, with the part the preview shows"), kTop,
         kAbove},
        {w.m_FactoryTree,
         QStringLiteral("Factory settings: the looks that come with Pigmora"),
         {0.85, 0.15}},
        {w.m_UserTree, QStringLiteral("Your settings: the looks you saved"), {0.85, 0.3}},
        {w.m_HandButton, QStringLiteral("Tools: move (H), zoom (Z) and mask painting (A)"), kTop,
         kAbove},
        {w.m_ZoomCombo, QStringLiteral("Zoom: 1:1, Fit and the zoom box"), kTop, kAbove},
        {w.m_SplitModeCombo, QStringLiteral("Split views: the photo and the painting side by side"),
         kTop, kAbove},
        {w.m_Tabs, QStringLiteral("The controls of the medium, in tabs"), {1.0, 0.0}, {-24, 14}},
        {w.m_OkButton, QStringLiteral("OK paints and saves; Cancel leaves without saving"), kTop,
         kAbove},
    };
}

// A mask stroke across the middle of the preview, as a user drags the brush.
void PaintStroke(GuideWindow& w) {
    QWidget* viewport = w.m_PreviewView->viewport();
    const QPoint from(viewport->width() * 2 / 5, viewport->height() * 2 / 5);
    const QPoint to(viewport->width() * 3 / 5, viewport->height() * 3 / 5);
    QTest::mouseMove(viewport, from);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    constexpr int kSteps = 24;
    for (int i = 1; i <= kSteps; ++i) {
        // A move with the button held, which QTest's own moves do not carry.
        const QPoint at = from + (to - from) * i / kSteps;
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
}

// Three photos of a batch, made from the one photo: as it is, mirrored and cropped.
QStringList BatchPhotos(const QString& photo, const QString& folder) {
    const QImage image(photo);
    const QList<QPair<QString, QImage>> photos = {
        {QStringLiteral("harbour.jpg"), image},
        {QStringLiteral("market.jpg"), image.mirrored(true, false)},
        {QStringLiteral("portrait.jpg"),
         image.copy(image.width() / 4, 0, image.width() / 2, image.height())},
    };
    QStringList paths;
    for (const auto& [name, picture] : photos) {
        paths.append(QDir(folder).filePath(name));
        picture.save(paths.last(), "JPEG", 95);
    }
    return paths;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Preferences, user settings and caches of this run are its own.
    QTemporaryDir home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QFile::encodeName(home.path() + "/" + name));
    qputenv("PIGMORA_USER_APPDATA", QFile::encodeName(home.path() + "/user"));
    // The temporary folder is the owner's alone, as a runtime folder must be.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
    // The offscreen platform cannot pass size hints on; that is no news in a build log.
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (!text.contains(QLatin1String("propagateSizeHints")))
                std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
        });

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("data"), QStringLiteral("data folder"), "dir"});
    parser.addOption({QStringLiteral("photo"), QStringLiteral("photo"), "file"});
    parser.addOption({QStringLiteral("out"), QStringLiteral("output folder"), "dir"});
    if (!parser.parse(arguments) || parser.value("data").isEmpty() ||
        parser.value("photo").isEmpty() || parser.value("out").isEmpty()) {
        std::fprintf(stderr, "usage: pigmora_guide_shots --data DIR --photo P --out DIR\n");
        return 2;
    }
    qputenv("PIGMORA_COMMON_APPDATA", QFile::encodeName(parser.value("data")));
    const QString photo = parser.value("photo");
    const QString out = parser.value("out");
    QDir().mkpath(out);

    InstallPigmoraFilterMaker();
    RegisterMedia();
    BaseGraphicsApplication app(argc, argv);
    bool ok = true;
    {
        Session one({photo});
        GuideWindow& w = *one.window;
        w.setHandDrag();
        ok = one.Ready() && Save(out, "window", Marked(w, WindowMarks(w)), WindowMarks(w)) && ok;
        // A split view: the photo on one side of the preview, the painting on the other.
        w.m_SplitModeCombo->setCurrentIndex(1);
        one.Restart();
        const QList<Mark> split = {
            {w.m_SplitModeCombo, QStringLiteral("The split list: how the preview is divided"), kTop,
             kAbove},
            {w.m_PreviewView,
             QStringLiteral("The split: the photo on one side of the line, the painting on the "
                            "other"),
             {0.93, 0.5}},
        };
        ok = one.Ready() && Save(out, "split", Marked(w, split), split) && ok;
        w.m_SplitModeCombo->setCurrentIndex(0);
        // Mask painting: the Layers tab, a stroke of the brush and the mask shown over the photo.
        w.m_Tabs->setCurrentWidget(static_cast<QWidget*>(w.m_LayersPage));
        w.setInPreviewTool();
        PaintStroke(w);
        for (QAbstractButton* show : w.m_LayersPage->findChildren<QAbstractButton*>()) {
            if (show->text() == QLatin1String("Show") && show->isCheckable() && !show->isChecked())
                show->click();
        }
        one.Restart();
        ok = one.Ready() && ok;
        const QList<Mark> mask = {
            {w.m_InPreviewButton, QStringLiteral("The mask brush (A)"), kTop, kAbove},
            {w.m_PreviewView,
             QStringLiteral("The painted mask, shown over the photo"),
             {0.62, 0.62},
             {18, 18}},
            {w.m_LayersPage,
             QStringLiteral("The Layers tab: the layers, their effect and the brush"),
             {1.0, 0.0},
             {-20, 14}},
        };
        ok = Save(out, "mask", Marked(w, mask), mask) && ok;
    }
    {
        QTemporaryDir batch;
        Session three(BatchPhotos(photo, batch.path()));
        GuideWindow& w = *three.window;
        w.setHandDrag();
        const QList<Mark> marks = {
            {w.m_ThumbnailStrip,
             QStringLiteral("The batch strip: every photo with its own setting"),
             {0.23, 0.5}},
            {w.m_NextButton, QStringLiteral("Next: on to the next photo of the batch"), kTop,
             kAbove},
            {w.m_OkButton, QStringLiteral("Finish Batch: paints and saves every photo"), kTop,
             kAbove},
        };
        ok = three.Ready() && Save(out, "batch", Marked(w, marks), marks) && ok;
    }
    return ok ? 0 : 1;
}
