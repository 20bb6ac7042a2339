// The host application the product serves as an external editor through a preset file named
// after the product, behind the interface the uninstaller asks hosts through. Here the host's
// preset folder is a setting: PIGMORA_LIGHTROOM_PRESETS, else
// $XDG_CONFIG_HOME/Adobe/Lightroom/External Editor Presets (of the invoking user).
#pragma once

#include <QString>

namespace pigmora::uninstall {

class DeletionGate;

class ICorvaneHost {
public:
    virtual ~ICorvaneHost() = default;
    virtual bool IsFound() const = 0;
    virtual bool QueryFlagA() const = 0;
    virtual bool QueryFlagB() const = 0;
    virtual bool IsWow64() const = 0;
    virtual QString GetName() const = 0;
    virtual QString GetPath(int item) const = 0;
    virtual QString GetText(int item) const = 0;
    virtual void OperationA(int first, int second) = 0;
    virtual void OperationB(int first, int second) = 0;
};

struct HostInfo {
    QString name;
    QString text1, text2, text3, text4;
    bool wow64 = false;
    bool found = false;
    int number = 0;
};

class LightroomHost : public ICorvaneHost {
public:
    static constexpr int kPresetFolder = 3;
    static constexpr int kPresetTemplate = 0;

    LightroomHost();

    bool IsFound() const override { return info_.found; }
    bool QueryFlagA() const override { return false; }
    bool QueryFlagB() const override { return false; }
    bool IsWow64() const override { return info_.wow64; }
    QString GetName() const override { return info_.name; }
    // 3: the preset folder (empty when it does not exist); 7: the host's program.
    QString GetPath(int item) const override;
    // 0: the preset template, its four "%s" the id, internal name, title and editor path;
    // 4: "1"; 6: "Lightroom".
    QString GetText(int item) const override;
    void OperationA(int, int) override {}
    void OperationB(int, int) override {}

private:
    HostInfo info_;
    QString presetFolder_;
};

// Where the host keeps its external-editor presets, whether it exists or not.
QString LightroomPresetFolderSetting();
// The product's preset file in folder.
QString PresetFilePath(const QString& folder, const QString& product);
// The template with its four "%s" filled in order.
QString FillPresetTemplate(const QString& templ, const QString& id, const QString& internalName,
                           const QString& title, const QString& editorPath);

// Step 4: deletes the product's preset; kNotFound when there is no preset folder.
int RemoveLightroomPreset(const QString& product, DeletionGate& gate);

}  // namespace pigmora::uninstall
