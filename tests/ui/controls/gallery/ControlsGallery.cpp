// A page of every parameter control, for looking at them: run under a real display (Xvfb)
// with the folder for the pictures as its argument. It writes controls-page.png (every
// control, both dials, a closed and an open section, a preset group), controls-colormenu.png
// (the page with a colour control's menu open), controls-presetmenu.png (the preset group's
// menu in the modified state, with factory and user entries), controls-managemenu.png (its
// manage menu for a user preset) and the naming dialog without and with categories
// (controls-presetdialog.png, controls-settingdialog.png), then quits.
#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>

#include "app/BaseGraphicsApplication.h"
#include "filter/PigmoraParameters.h"
#include "filter/SettingFile.h"
#include "platform/AppFolders.h"
#ifdef PIGMORA_HAVE_UI_RESOURCES
#include "resources/UiResources.h"
#endif
#include "tests/ui/controls/ControlTestSupport.h"
#include "ui/common/EditSettingsDlg.h"
#include "ui/controls/BrushSliderControl.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/DisclosureLayout.h"
#include "ui/controls/ListBoxControl.h"
#include "ui/controls/PresetComboBox.h"
#include "ui/controls/PresetGroupbox.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderControl.h"

using namespace pigmora;

namespace {

// Builds a window full of parameter controls and photographs it in several states. Helper
// functions each return one group box or section, and main lays them out in a grid, shows the page
// and starts a chain of single-shot timers. Each step of the chain opens something, waits for it
// to appear, saves a picture and starts the next step, until the dialogs are saved and the
// application quits. The steps share the page, the preset group and a failure counter, all locals
// of main that stay alive while the event loop runs.
QWidget* SimpleControls() {
    auto* box = new QGroupBox("Simple controls");
    auto* layout = new QVBoxLayout(box);
    auto* list = new ListBoxControl("COsm"_key, "Colour mode", "How colours are taken");
    list->AddItem("Colour of the photo", 1);
    list->AddItem("Black and white", 2);
    layout->addWidget(list);
    // A range symmetric about zero, for which the slider draws its zero line; the sharpness slider
    // below starts at 0 and shows none.
    auto* symmetric = new IntSliderControl("Brgh"_key, "Brightness", "tip", -100, 100);
    symmetric->SetValueWithKey("Brgh"_key, 25);
    layout->addWidget(symmetric);
    auto* plain = new IntSliderControl("Shrp"_key, "Sharpness", "tip", 0, 100);
    plain->SetValueWithKey("Shrp"_key, 60);
    layout->addWidget(plain);
    auto* brush = new BrushSliderControl("PBsi"_key, "Brush size", "tip", 1, 500);
    brush->SetValueWithKey("PBsi"_key, 120);
    layout->addWidget(brush);
    auto* check = new CheckboxControl("PSau"_key, "Automatic colours", "tip");
    check->SetValueWithKey("PSau"_key, true);
    layout->addWidget(check);
    // The 2 by 2 grid is filled completely by the four buttons that follow.
    auto* radio = new RadioGroupControl("STsm"_key, "Stroke mode", "tip", 2, 2);
    radio->AddButton(1, "Curved");
    radio->AddButton(2, "Straight");
    radio->AddButton(3, "Layered");
    radio->AddButton(4, "Mixed");
    radio->SetValueWithKey("STsm"_key, 1);
    layout->addWidget(radio);
    auto* seed = new RandomSeedControl("RndS"_key, 7);
    seed->SetValueWithKey("RndS"_key, 1234);
    layout->addWidget(seed);
    layout->addStretch();
    return box;
}

// The two dials differ in the last constructor argument and in the value, so both forms appear
// side by side.
QWidget* Dials() {
    auto* box = new QGroupBox("Dials");
    auto* layout = new QHBoxLayout(box);
    auto* rotation = new RotationControl("Drct"_key, "Direction", "tip", false);
    rotation->SetValueWithKey("Drct"_key, 45);
    auto* inclination = new RotationControl("INcl"_key, "Inclination", "tip", true);
    inclination->SetValueWithKey("INcl"_key, 30);
    layout->addWidget(rotation);
    layout->addWidget(inclination);
    return box;
}

// The flag passed to AddWidget decides what remains when the section is closed: the check box
// stays, the slider disappears. Calling this with open false and true shows both states of the
// same content.
QWidget* Section(int number, bool open, const QString& title) {
    auto* box = new QWidget;
    auto* section = new DisclosureLayout(number);
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(title));
    header->addStretch();
    section->SetHeaderLayout(header);
    auto* always = new CheckboxControl("DEc1"_key, "Always visible", "tip");
    section->AddWidget(always, true);
    section->AddWidget(new IntSliderControl("DEs1"_key, "Hidden when closed", "tip", 0, 10), false);
    section->SetOpen(open);
    box->setLayout(section);
    return box;
}

// A preset file of the "Colors" group below root.
void WritePreset(const QString& root, const QString& file, const QString& name,
                 const QString& description, int saturation) {
    // The name and description are maps from locale to text, filled in for the system's locale
    // alone. The file name is separate from the displayed name: the file "Mine" shows as "My
    // portrait colours".
    ParameterMap map = EmptySettingMap();
    map.insert("SEls"_key, QVariantMap{{QLocale::system().name(), name}});
    map.insert("SEld"_key, QVariantMap{{QLocale::system().name(), description}});
    map.insert("COsb"_key, saturation);
    map.insert("COcb"_key, 10);
    // The group's folder may not exist yet in the temporary folders, so it is made before the file
    // is written.
    QDir().mkpath(root + "/Colors");
    SettingFile().Write(MakeSettingFilePath(file, QString(), root, "Colors"), map, "Colors");
}

// The colours group with factory and user presets of several lengths of name.
PresetGroupbox* Presets() {
    // These folders depend on the environment that main sets, so this function has to run after
    // that.
    const QString factory = FactorySettingsFolder();
    const QString user = UserSettingsFolder();
    WritePreset(factory, "Default", "Default", "The colours of the photo", 10);
    WritePreset(factory, "Vivid", "Vivid", "Stronger colours", 60);
    WritePreset(factory, "Muted Earth", "Muted earth tones", "Soft, warm and dim", 5);
    WritePreset(user, "Mine", "My portrait colours", "Saved for portraits", 35);
    WritePreset(user, "Evening", "Evening", "", 20);
    auto* group = new PresetGroupbox("PRco"_key, "DSpr"_key, nullptr, "Colors",
                                     "Select the preset for the colours", "Colors", true);
    auto* saturation = new IntSliderControl("COsb"_key, "Saturation", "tip", 0, 100);
    auto* contrast = new IntSliderControl("COcb"_key, "Contrast", "tip", -100, 100);
    group->AddParameterControl(saturation, true);
    group->AddParameterControl(contrast, false);
    group->Disclosure()->SetOpen(true);
    return group;
}

}  // namespace

int main(int argc, char** argv) {
    // The product's application object (its style sheet), with its folders kept apart.
    QTemporaryDir home;
    // Set before the application object is created, so that settings and presets go to the
    // temporary folder from the start and the user's own stay untouched.
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("PIGMORA_USER_APPDATA", (home.path() + "/user").toLocal8Bit());
    qputenv("PIGMORA_COMMON_APPDATA", (home.path() + "/common").toLocal8Bit());
    QDir().mkpath(home.path() + "/common/Corvane/Pigmora 3");
    BaseGraphicsApplication app(argc, argv);
#ifdef PIGMORA_HAVE_UI_RESOURCES
    InitUiResources();
#endif
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    // The general filter and its parameters are in place before the first control is built.
    test::GeneralFilterScope scope;
    PigmoraFilterDescription().InitParameters();

    QWidget page;
    page.setWindowTitle("Parameter controls");
    auto* grid = new QGridLayout(&page);
    grid->addWidget(SimpleControls(), 0, 0, 3, 1);
    auto* colours = new QGroupBox("Colours");
    auto* colourLayout = new QVBoxLayout(colours);
    auto* pen = new ColorControl("STec"_key, "Pen colour", "tip", true);
    pen->SetValueWithKey("STec"_key, "RGB: 200 60 30 ");
    auto* matte = new ColorControl("CVct"_key, "Matte colour", "tip", false);
    colourLayout->addWidget(pen);
    colourLayout->addWidget(matte);
    grid->addWidget(colours, 0, 1);
    grid->addWidget(Dials(), 1, 1);
    auto* sections = new QGroupBox("Sections");
    auto* sectionLayout = new QVBoxLayout(sections);
    sectionLayout->addWidget(Section("DSc1"_key, false, "A closed section"));
    sectionLayout->addWidget(Section("DSc2"_key, true, "An open section"));
    grid->addWidget(sections, 2, 1);
    PresetGroupbox* presets = Presets();
    // Presets are addressed by origin and file name, not by the displayed name. Applying this one
    // before the page is shown gives the first picture a named preset.
    presets->ApplyPreset(QStringLiteral("User: Mine"));
    grid->addWidget(presets, 0, 2, 3, 1, Qt::AlignTop);
    page.move(0, 0);
    page.show();

    int failures = 0;
    // Counts a missing picture or a failed write and carries on, so one failure does not cost the
    // remaining pictures.
    auto save = [&](const QPixmap& shot, const QString& name) {
        const QString path = out + "/" + name;
        if (shot.isNull() || !shot.save(path)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
    };
    // The menu of a modified preset, then the manage menu of a named user preset.
    auto shootMenu = [&](QMenu* menu, const QString& name) {
        // A menu is a window of its own and would be absent from a grab of the page. The screen is
        // captured instead, over the smallest rectangle that holds both the page and the menu.
        const QRect area = page.frameGeometry().united(menu->geometry());
        save(page.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()), name);
        menu->close();
    };
    // The naming dialog as the presets show it (no categories) and as the settings do.
    std::function<void()> ShootDialogs = [&] {
        auto* preset = new EditSettingsDlg(&page, "My portrait colours", QString(), {},
                                           "Saved for portraits", false);
        auto* setting = new EditSettingsDlg(&page, "Soft light", "Travel", {"Portraits"},
                                            "A setting with a longer description", true);
        // Shown without waiting for an answer, so both dialogs are open together and the timer can
        // photograph them.
        preset->show();
        setting->show();
        // The dialog pointers are copied because they are locals of a function that has returned
        // when the timer fires; save and app live in main and can be taken by reference.
        QTimer::singleShot(400, [&app, &save, preset, setting] {
            save(preset->grab(), "controls-presetdialog.png");
            save(setting->grab(), "controls-settingdialog.png");
            app.quit();
        });
    };
    std::function<void()> ShootPresetMenus = [&] {
        // The preset stores a saturation of 35, so reporting 50 puts the group in its modified
        // state.
        presets->ParameterControlChanged("COsb"_key, 50);
        QTimer::singleShot(400, [&] {
            shootMenu(presets->PresetMenu(), "controls-presetmenu.png");
            // Gives the closed menu time to vanish from the screen before the next capture.
            QTimer::singleShot(100, [&] {
                // Returns the group to the named user preset, because the manage menu is wanted
                // for that and not for the modified state.
                presets->SetValueWithKey("PRco"_key, QStringLiteral("User: Mine"));
                // Started before the press below, so the picture is taken even if the press does
                // not return until the menu closes.
                QTimer::singleShot(400, [&] {
                    shootMenu(presets->ManageMenu(), "controls-managemenu.png");
                    ShootDialogs();
                });
                test::Press(presets->ManageButton(), presets->ManageButton()->rect().center());
            });
        });
        test::Press(presets->Combo(), presets->Combo()->rect().center());
    };
    // The delays add up to about 2.3 seconds: the page at 500 ms, the colour menu at 900, the
    // preset menu at 1400, the manage menu at 1900 and the dialogs at 2300. Each wait starts when
    // the step before it has run, so a slow step delays the later ones instead of overlapping
    // them.
    QTimer::singleShot(500, [&] {
        save(page.grab(), "controls-page.png");
        QTimer::singleShot(400, [&] {
            const QRect area = page.frameGeometry().united(pen->Menu()->geometry());
            save(page.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()),
                 "controls-colormenu.png");
            pen->Menu()->close();
            QTimer::singleShot(100, [&] { ShootPresetMenus(); });
        });
        // As a press does: the menu is rebuilt, then shown below the button.
        test::Press(pen->MenuButton(), pen->MenuButton()->rect().center());
    });
    app.exec();
    // The number of pictures that could not be saved becomes the exit status, so 0 means all were
    // written.
    return failures;
}
