// The rotation and inclination dials: normalised values, angles from the cursor, drags, the
// spin box, and what the dials draw.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QSignalSpy>
#include <cmath>
#include <numbers>

#include "tests/ui/controls/ControlTestSupport.h"
#include "ui/controls/IntSpinBox.h"
#include "ui/controls/RotationCanvas.h"
#include "ui/controls/RotationControl.h"

namespace pigmora {
namespace {

// Drives a dial and its spin box with pushed values, simulated mouse events and typed digits, and
// checks what is reported, displayed and drawn. Input from the dial leaves it as a raw angle on
// newRotation, and the control turns that into the normalised value carried by ValueChanged.
// Signal spies record both stages, so they must be attached before the input they are to see.
// Pushed values take the other direction, updating dial and spin box without a report. The drawing
// test compares grabbed dials with a reference image painted here, within a tolerance.
constexpr int kKey = "PIsd"_key;

// The value is argument 1 of each recorded signal. The spy is not cleared, so a second call
// returns the earlier values again, followed by the new ones.
QVector<int> Reported(const QSignalSpy& changes) {
    QVector<int> values;
    for (const QList<QVariant>& change : changes)
        values.append(change.at(1).toInt());
    return values;
}

// Rotation keeps the remainder of a division by 360, sign included: 725 gives 5, and -30 stays -30
// while the spin box stops at 0. Inclination sends angles outside 0 to 90 to the nearer end of the
// quarter circle. The split is at 225, halfway between 90 and 360: 225 still gives 90, 226 gives
// 0.
TEST(RotationControl, PushedValuesAreNormalised) {
    const struct {
        bool inclination;
        int pushed;
        int value;
        int spinBox;  // the spin box clamps to its range
    } cases[] = {{false, 360, 0, 0},     {false, 725, 5, 5},  {false, -30, -30, 0},
                 {false, 359, 359, 359}, {true, 100, 90, 90}, {true, 300, 0, 0},
                 {true, 226, 0, 0},      {true, 225, 90, 90}, {true, 90, 90, 90},
                 {true, 45, 45, 45}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.inclination ? "inclination " : "rotation ") << c.pushed);
        RotationControl control(kKey, "Angle", "tip", c.inclination);
        QSignalSpy changes(&control, &ParameterControl::ValueChanged);
        control.SetValueWithKey(kKey, c.pushed);
        EXPECT_EQ(control.Value(), c.value);
        EXPECT_EQ(control.Dial()->Angle(), c.value);
        EXPECT_EQ(control.SpinBox()->value(), c.spinBox);
        // A pushed value must not come back as a change, or the code that pushed it would be
        // answered with its own value.
        EXPECT_TRUE(changes.isEmpty());
    }
}

// Widget y grows downwards, so an offset of (0, -10) points up and means 90. Fractions are cut
// off, not rounded: (10, -1) is 5.7 degrees and gives 5, (10, 1) is 354.3 and gives 354. Exactly
// to the right gives 360, not 0. The inclination dial emits the same raw angles, since limiting to
// 0 to 90 happens later, in the control.
TEST(RotationCanvas, TheCursorsDirectionGivesTheAngle) {
    for (const bool inclination : {false, true}) {
        auto* control = new RotationControl(kKey, "Angle", "tip", inclination);
        test::TestWindow window(control);
        RotationCanvas* dial = control->Dial();
        EXPECT_EQ(dial->Pivot(), inclination ? QPoint(12, 42) : QPoint(27, 27));
        QSignalSpy angles(dial, &RotationCanvas::newRotation);
        const struct {
            QPoint offset;
            int angle;
        } directions[] = {{{10, 0}, 360}, {{0, -10}, 90}, {{-10, 0}, 180},
                          {{0, 10}, 270}, {{10, -1}, 5},  {{10, 1}, 354}};
        for (const auto& d : directions) {
            angles.clear();
            test::Click(dial, dial->Pivot() + d.offset);
            ASSERT_EQ(angles.count(), 2) << d.angle;  // the press and the release
            EXPECT_EQ(angles.at(0).at(0).toInt(), d.angle);
        }
    }
}

TEST(RotationControl, ADragAroundReportsEveryAngleAndOneUndoStep) {
    auto* control = new RotationControl(kKey, "Angle", "tip", false);
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->addStretch();
    row->addWidget(control);
    row->addStretch();
    test::TestWindow window(content, 500);
    window.window()->resize(500, 400);  // the dial in the middle, room around it
    // Lets the pending resize and layout take effect before the mouse events are sent.
    QCoreApplication::processEvents();
    RotationCanvas* dial = control->Dial();
    QSignalSpy changes(control, &ParameterControl::ValueChanged);
    QSignalSpy undoSteps(control, &RotationControl::AddUndoStep);
    const QPoint pivot = dial->Pivot();
    // Far from the pivot (beyond the dial, inside the window), so whole pixels give the
    // angle within a degree.
    auto at = [&](int degrees) {
        const double a = degrees * std::numbers::pi / 180;
        // Rounding to whole pixels moves the point by at most half a pixel each way, which at
        // radius 100 is well under a degree. The y part is negated because widget y grows
        // downwards.
        return pivot +
               QPoint(int(std::lround(100 * std::cos(a))), -int(std::lround(100 * std::sin(a))));
    };
    test::Press(dial, pivot + QPoint(20, -2));  // about 5 degrees, on the dial
    for (int degrees = 10; degrees < 360; degrees += 10)
        test::Move(dial, at(degrees));
    test::Release(dial, at(350));
    const QVector<int> reported = Reported(changes);
    // One report for the press, 35 for the moves from 10 to 350, one for the release.
    ASSERT_EQ(reported.size(), 1 + 35 + 1);
    EXPECT_NEAR(reported.front(), 5, 1);
    for (int i = 1; i <= 35; ++i)
        EXPECT_NEAR(reported[i], 10 * i, 1) << i;
    EXPECT_NEAR(reported.back(), 350, 1);
    EXPECT_EQ(undoSteps.count(), 1);
    EXPECT_EQ(control->SpinBox()->value(), reported.back());
    // After the release the dial no longer follows the mouse.
    test::Move(dial, at(90));
    EXPECT_EQ(changes.count(), 37);
}

TEST(RotationControl, APressOnThePivotReportsNothingUntilTheCursorMovesOff) {
    auto* control = new RotationControl(kKey, "Angle", "tip", false);
    test::TestWindow window(control);
    control->SetValueWithKey(kKey, 30);
    QSignalSpy changes(control, &ParameterControl::ValueChanged);
    RotationCanvas* dial = control->Dial();
    // At the pivot itself the cursor has no direction, so there is no angle to report and the dial
    // keeps its 30.
    test::Press(dial, dial->Pivot());
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(dial->Angle(), 30);
    test::Move(dial, dial->Pivot() + QPoint(-10, 0));
    test::Release(dial, dial->Pivot() + QPoint(-10, 0));
    EXPECT_EQ(Reported(changes), (QVector<int>{180, 180}));
}

TEST(InclinationCanvas, ADragBelowThePivotReportsZeroWhileTheKnobFollows) {
    auto* control = new RotationControl("INcl"_key, "Inclination", "tip", true);
    test::TestWindow window(control);
    QSignalSpy changes(control, &ParameterControl::ValueChanged);
    RotationCanvas* dial = control->Dial();
    test::Press(dial, dial->Pivot() + QPoint(10, 10));  // 315
    test::Move(dial, dial->Pivot() + QPoint(-10, 1));   // 185
    test::Release(dial, dial->Pivot() + QPoint(-10, 1));
    // 315 lies beyond 225 and so goes to 0; 185 lies before it and goes to 90, once for the move
    // and once for the release.
    EXPECT_EQ(Reported(changes), (QVector<int>{0, 90, 90}));
    // The dial keeps the raw angle of the drag, unlike after a pushed value, where it shows the
    // normalised one.
    EXPECT_GT(dial->Angle(), 90);
    EXPECT_EQ(control->SpinBox()->value(), 90);
}

TEST(RotationControl, TypingReportsEachDigitAndEnterTheUndoStep) {
    auto* control = new RotationControl(kKey, "Angle", "tip", false);
    test::TestWindow window(control);
    QSignalSpy changes(control, &ParameterControl::ValueChanged);
    QSignalSpy undoSteps(control, &RotationControl::AddUndoStep);
    IntSpinBox* spin = control->SpinBox();
    spin->setFocus();
    spin->selectAll();
    test::Type(spin, "45");
    EXPECT_EQ(Reported(changes), (QVector<int>{4, 45}));
    EXPECT_EQ(control->Dial()->Angle(), 45);
    // Digits change the value at once, but the undo step waits for Enter, so typing a number makes
    // one step and not one per digit.
    EXPECT_EQ(undoSteps.count(), 0);
    test::Key(spin, Qt::Key_Return);
    EXPECT_EQ(undoSteps.count(), 1);
    // 360 is shown as typed and reported as 0.
    spin->selectAll();
    test::Type(spin, "360");
    // Only the last report is checked, because the spy still holds those of the first entry.
    EXPECT_EQ(Reported(changes).last(), 0);
    EXPECT_EQ(spin->value(), 360);
}

// The dial as it should look: a circle of radius 17 about (27.5, 27.5), or a quarter circle
// of radius 31 about (12, 43), with the spoke and knob at the angle.
QImage ExpectedDial(bool inclination, int angle, const QColor& pen, const QColor& background) {
    QImage image(55, 55, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(pen, 2));
    // Negated so that angles run counterclockwise on an image whose y grows downwards: 45 on the
    // rotation dial puts the knob near (39.5, 15.5).
    const double a = -angle * std::numbers::pi / 180;
    QPointF centre, knob;
    if (inclination) {
        centre = QPointF(12, 43);
        knob = centre + 31 * QPointF(std::cos(a), std::sin(a));
        // The square has its centre at (12, 43). drawPie counts in sixteenths of a degree,
        // counterclockwise from the right, so this is the upper right quarter.
        painter.drawPie(QRectF(12 - 31, 12, 62, 62), 0, 90 * 16);
    } else {
        centre = QPointF(27.5, 27.5);
        knob = centre + 17 * QPointF(std::cos(a), std::sin(a));
        painter.drawEllipse(centre, 17.0, 17.0);
    }
    // Drawn before the knob, which has to cover the spoke's end.
    painter.drawLine(centre, knob);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRectF(knob - QPointF(4, 4), QSizeF(8, 8)));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(knob - QPointF(3.5, 3.5), QSizeF(7, 7)));
    return image;
}

// The largest difference of any channel of any pixel.
int MaxDifference(const QImage& a, const QImage& b) {
    // The loops follow the size of a, so b must be at least as large. Alpha is not compared.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

TEST(RotationCanvas, DrawsBlackWhenEnabledAndGreyWhenDisabled) {
    // Antialiased edges may land a little differently; a wrong radius, centre or pen colour
    // differs by far more.
    constexpr int kTolerance = 40;
    for (const bool inclination : {false, true}) {
        SCOPED_TRACE(inclination ? "inclination" : "rotation");
        auto* control = new RotationControl(kKey, "Angle", "tip", inclination);
        test::TestWindow window(control);
        control->SetValueWithKey(kKey, 45);
        RotationCanvas* dial = control->Dial();
        ASSERT_EQ(dial->size(), QSize(55, 55));
        const QImage enabled = dial->grab().toImage();
        // This corner lies outside both figures, so it shows the plain background the reference
        // image needs.
        const QColor background = enabled.pixelColor(54, 0);
        EXPECT_LE(MaxDifference(enabled, ExpectedDial(inclination, 45, Qt::black, background)),
                  kTolerance);
        control->setEnabled(false);
        const QImage disabled = dial->grab().toImage();
        EXPECT_LE(MaxDifference(disabled, ExpectedDial(inclination, 45, Qt::gray, background)),
                  kTolerance);
        EXPECT_GT(MaxDifference(disabled, enabled), kTolerance);
        // Shows that the tolerance is tight enough to tell a spoke at 45 from one at 60.
        EXPECT_GT(MaxDifference(enabled, ExpectedDial(inclination, 60, Qt::black, background)),
                  kTolerance);
    }
}

}  // namespace
}  // namespace pigmora
