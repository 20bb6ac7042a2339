/*
 * Lets the user choose one colour through a swatch, a menu or a pick from the screen, and reports
 * it as text. Menu choices and finished picks go through Select(), which updates the swatch, then
 * emits ValueChanged and AddUndoStep; SetValueWithKey() only updates the swatch. Accepted swatch
 * and screen picks also enter the history, static state kept while liveControls_ is above 0. One
 * eventFilter() has two roles: outside a pick it rebuilds the menu when the button is pressed,
 * during one it handles the whole application's mouse events.
 */
#include "ui/controls/ColorControl.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>

#include "filter/GeneralFilter.h"
#include "filter/IHostAdapter.h"
#include "ui/controls/ColorControlSwatch.h"
#include "ui/controls/ColorHistory.h"

namespace pigmora {

ColorControl::ScreenPixelReader ColorControl::screenPixelReader_ = &ColorControl::ReadScreenPixel;
int ColorControl::liveControls_ = 0;
std::shared_ptr<ColorHistory> ColorControl::history_;

namespace {

const char kEyedropperIcon[] = ":/icons/eyedropper_16_normal.png";

KVColor FromRgb(QRgb rgb) {
    return KVColor(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

}  // namespace

std::optional<QRgb> ColorControl::ReadScreenPixel(const QPoint& global) {
    QScreen* screen = QGuiApplication::screenAt(global);
    if (!screen)
        return std::nullopt;
    // grabWindow() counts from the screen's own corner: on a screen that starts at x 1920, global
    // x 2000 becomes 80.
    const QPoint at = global - screen->geometry().topLeft();
    const QPixmap grab = screen->grabWindow(0, at.x(), at.y(), 1, 1);
    if (grab.isNull() || grab.width() < 1 || grab.height() < 1)
        return std::nullopt;
    return grab.toImage().pixel(0, 0);
}

ColorControl::ScreenPixelReader ColorControl::SetScreenPixelReader(ScreenPixelReader reader) {
    const ScreenPixelReader previous = screenPixelReader_;
    // A null reader restores the default, so eventFilter() can call screenPixelReader_ unchecked.
    screenPixelReader_ = reader ? reader : &ReadScreenPixel;
    return previous;
}

// Creates and loads the history on first use, and again if it is asked for after ReleaseHistory().
// The quit connection is made once an application object exists and serves later histories too; a
// quit with none loaded finds nothing to do.
ColorHistory& ColorControl::SharedHistory() {
    static QMetaObject::Connection quitConnection;
    if (!history_) {
        history_ = std::make_shared<ColorHistory>();
        history_->Load();
    }
    if (!quitConnection && QCoreApplication::instance())
        quitConnection = QObject::connect(QCoreApplication::instance(),
                                          &QCoreApplication::aboutToQuit, &ReleaseHistory);
    return *history_;
}

void ColorControl::ReleaseHistory() {
    if (history_) {
        history_->Save();
        history_.reset();
    }
}

ColorControl::ColorControl(int key, const QString& label, const QString& toolTip, bool eyedropper)
    : ParameterControl(key),
      label_(new QLabel(label)),
      swatch_(new ColorControlSwatch),
      button_(new QToolButton),
      historyActions_(ColorHistory::kSize, nullptr),
      eyedropperOffered_(eyedropper) {
    ++liveControls_;
    SharedHistory();

    // Must come before BuildMenu(), which draws both colours as icons. Without a filter instance
    // or host adapter they keep KVColor's default.
    if (GeneralFilter* general = GeneralFilter::Instance(); general && general->hostAdapter) {
        general->hostAdapter->GetForegroundColor(foreground_.space, foreground_.components);
        general->hostAdapter->GetBackgroundColor(background_.space, background_.components);
    }

    setToolTip(toolTip);
    connect(swatch_, &ColorControlSwatch::ColorPicked, this, &ColorControl::SwatchColorPicked);

    button_->setObjectName("colorControlButton");
    button_->setIcon(QIcon(":/icons/color_picker_menu_16_normal.png"));
    BuildMenu();
    button_->setPopupMode(QToolButton::InstantPopup);
    button_->setStyleSheet(
        "QToolButton#colorControlButton "
        "{padding-left:9px;padding-right:11px;padding-top:3px;padding-bottom:3px;}");
    button_->installEventFilter(this);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(swatch_);
    layout->addWidget(button_);
    layout->setAlignment(Qt::AlignLeft);
    connect(this, &ColorControl::colorSelected, this, &ColorControl::EyeDropperColorSelected);
}

ColorControl::~ColorControl() {
    // A pick still running would otherwise leave its override cursor on the application after the
    // control is gone.
    if (eyedropperActive_)
        EndEyedropper();
    if (--liveControls_ == 0)
        ReleaseHistory();
}

KVColor ColorControl::GetColor() const {
    return swatch_->Color();
}

QPixmap ColorControl::SwatchIcon(const KVColor& color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::black);
    QPainter painter(&pixmap);
    painter.fillRect(1, 1, 14, 14, Qt::white);
    painter.fillRect(2, 2, 12, 12, color.ToQColor());
    return pixmap;
}

void ColorControl::BuildMenu() {
    auto* menu = new QMenu(this);
    if (eyedropperOffered_)
        menu->addAction(QIcon(kEyedropperIcon), tr("Eyedropper"), this,
                        &ColorControl::EyedropperSelected);
    menu->addSeparator();
    menu->addAction(SwatchIcon(foreground_), tr("Foreground Color"), this,
                    &ColorControl::ForegroundSelected);
    menu->addAction(SwatchIcon(background_), tr("Background Color"), this,
                    &ColorControl::BackgroundSelected);
    menu->addSeparator();
    menu->addAction(SwatchIcon(black_), tr("Black"), this, &ColorControl::BlackSelected);
    menu->addAction(SwatchIcon(white_), tr("White"), this, &ColorControl::WhiteSelected);
    menu->addSeparator();
    const ColorHistory& history = SharedHistory();
    for (int i = 0; i < ColorHistory::kSize; ++i) {
        QAction* action = menu->addAction(SwatchIcon(history.At(i)), tr("History %1").arg(i), this,
                                          &ColorControl::ColorHistorySelected);
        action->setData(i);
        historyActions_[i] = action;
    }
    // The button gets the new menu before the old one is deleted, so it never holds a dead
    // pointer. historyActions_ already points at the new actions, as the old ones go with their
    // menu.
    button_->setMenu(menu);
    // The previous menu is not showing: menus are rebuilt only before the button opens one.
    delete menu_;
    menu_ = menu;
}

// Refreshes the icons in place instead of rebuilding the menu. Foreground, background, black,
// white and history choices do not come here, so they leave the entries as they are.
void ColorControl::PushHistory(const KVColor& color) {
    ColorHistory& history = SharedHistory();
    history.Push(color);
    for (int i = 0; i < ColorHistory::kSize; ++i)
        if (historyActions_[i])
            historyActions_[i]->setIcon(SwatchIcon(history.At(i)));
}

// The swatch changes before the signals go out, so a receiver that asks GetColor() gets the new
// colour, and the undo step follows the value it belongs to.
void ColorControl::Select(const KVColor& color) {
    swatch_->SetColor(color);
    emit ValueChanged(key_, color.ToString());
    emit AddUndoStep();
}

// Emits nothing, so a value pushed in from outside is not reported back as a user's change.
void ColorControl::SetValueWithKey(int in_key, QVariant val) {
    if (in_key != key_)
        return;
    KVColor color;
    color.FromString(val.toString());
    swatch_->SetColor(color);
}

void ColorControl::SwatchColorPicked(const KVColor& color) {
    Select(color);
    PushHistory(color);
}

void ColorControl::ForegroundSelected() {
    Select(foreground_);
}

void ColorControl::BackgroundSelected() {
    Select(background_);
}

void ColorControl::WhiteSelected() {
    Select(white_);
}

void ColorControl::BlackSelected() {
    Select(black_);
}

void ColorControl::ColorHistorySelected() {
    // sender() is null when the slot is called directly and not through a signal; then nothing is
    // chosen.
    const auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const int index = action->data().toInt();
    if (index >= 0 && index < ColorHistory::kSize)
        Select(SharedHistory().At(index));
}

void ColorControl::EyeDropperColorSelected(QRgb rgb) {
    Select(FromRgb(rgb));
}

void ColorControl::EyedropperSelected() {
    // A second start would add another override cursor, while EndEyedropper() takes only one off,
    // and would overwrite the colour to go back to.
    if (eyedropperActive_)
        return;
    eyedropperActive_ = true;
    colorBeforePick_ = swatch_->Color();
    qApp->installEventFilter(this);
    // A pick outside the window still arrives here.
    grabMouse();
    const QPixmap cursor(kEyedropperIcon);
    if (cursor.isNull())
        QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    else
        QGuiApplication::setOverrideCursor(QCursor(cursor, 0, 15));
}

// Undoes EyedropperSelected(); call it once for each start, as restoreOverrideCursor() removes
// just the top cursor of a stack.
void ColorControl::EndEyedropper() {
    qApp->removeEventFilter(this);
    releaseMouse();
    eyedropperActive_ = false;
    QGuiApplication::restoreOverrideCursor();
}

bool ColorControl::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if (!eyedropperActive_) {
        // Rebuilt before the button opens the menu, so history and colours are current.
        if (watched == button_ && type == QEvent::MouseButtonPress)
            BuildMenu();
        return ParameterControl::eventFilter(watched, event);
    }
    // During a pick every press is swallowed, so no other button opens its menu or stays
    // down, and this control's menu is left alone.
    if (press)
        return true;
    if (type == QEvent::MouseMove) {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        if (const auto pixel = screenPixelReader_(global))
            swatch_->SetColor(FromRgb(*pixel));
        return true;
    }
    if (type == QEvent::MouseButtonRelease) {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        // Ended before the pixel is reported, so receivers of colorSelected run with the mouse and
        // cursor already released.
        EndEyedropper();
        if (const auto pixel = screenPixelReader_(global)) {
            // Reaches Select() through the connection made in the constructor, so value and undo
            // step are out before the history changes.
            emit colorSelected(*pixel);
            PushHistory(FromRgb(*pixel));
        } else {
            swatch_->SetColor(colorBeforePick_);  // a preview is never left unreported
        }
        return true;
    }
    return false;
}

}  // namespace pigmora
