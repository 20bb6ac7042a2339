/*
 * Locates the host's preset folder and deletes the product's preset file from it. The
 * LightroomHost constructor resolves the folder setting once and keeps it only if it is an
 * existing directory; GetPath then hands it out. RemoveLightroomPreset joins that folder with the
 * product name and leaves the deletion to the DeletionGate. An empty string stands for "no folder"
 * along this path.
 */
#include "uninstall/LightroomHost.h"

#include <QDir>
#include <QFileInfo>

#include "platform/InvokingUser.h"
#include "uninstall/ErrorCodes.h"
#include "uninstall/SafeDeletion.h"

namespace pigmora::uninstall {

QString LightroomPresetFolderSetting() {
    const QString set = qEnvironmentVariable("PIGMORA_LIGHTROOM_PRESETS");
    // A variable set to an empty value counts as unset and falls through to the user's
    // configuration folder.
    if (!set.isEmpty())
        return QDir::cleanPath(set);
    const QString config = InvokingUser::Current().configHome;
    return config.isEmpty() ? QString() : config + "/Adobe/Lightroom/External Editor Presets";
}

QString PresetFilePath(const QString& folder, const QString& product) {
    return folder + "/" + product + ".lrtemplate";
}

QString FillPresetTemplate(const QString& templ, const QString& id, const QString& internalName,
                           const QString& title, const QString& editorPath) {
    QString out = templ;
    // Filled one after the other from the left, so a "%s" inside a value is not refilled.
    qsizetype from = 0;
    // With "%s,%s" and the values "x%s" and "y", the first pass gives "x%s,%s" and from = 3, so
    // the second finds the mark at 4: "x%s,y".
    for (const QString& value : {id, internalName, title, editorPath}) {
        const qsizetype at = out.indexOf("%s", from);
        // A template with fewer marks than values drops the remaining values.
        if (at < 0)
            break;
        out.replace(at, 2, value);
        from = at + value.size();
    }
    return out;
}

LightroomHost::LightroomHost() {
    const QString candidate = LightroomPresetFolderSetting();
    // If the path is missing or is a plain file, presetFolder_ stays empty and found stays false.
    if (!candidate.isEmpty() && QFileInfo(candidate).isDir()) {
        presetFolder_ = candidate;
        info_.found = true;
    }
    info_.name = QStringLiteral("Adobe Lightroom");
    info_.wow64 = true;  // one 64-bit store and program: always the 64-bit view
}

QString LightroomHost::GetPath(int item) const {
    switch (item) {
        case kPresetFolder:
            return presetFolder_;
        case 7:
            return QStringLiteral("Lightroom.exe");
        default:
            return QString();
    }
}

QString LightroomHost::GetText(int item) const {
    switch (item) {
        case kPresetTemplate:
            return QStringLiteral(
                "s = {\tid = \"%s\",\n"
                "        internalName = \"%s\",\n"
                "        title = \"%s\",\n"
                "        type = \"ExternalEditor\",\n"
                "        value = {\n"
                "          externalEditingFormat = \"TIFF_None_16_AdobeRGB\",\n"
                "          externalEditingFormat_dpi = 240,\n"
                "          externalEditorFullPath  = \"%s\",\n"
                "        },\n"
                "        version = 0,\n"
                "    }");
        case 4:
            return QStringLiteral("1");
        case 6:
            return QStringLiteral("Lightroom");
        default:
            return QString();
    }
}

int RemoveLightroomPreset(const QString& product, DeletionGate& gate) {
    const LightroomHost host;
    const QString folder = host.GetPath(LightroomHost::kPresetFolder);
    // Without this check the path would become "/<product>.lrtemplate", directly under the file
    // system root.
    if (folder.isEmpty())
        return kNotFound;
    // Read-only files go too: removing a name needs only the folder's write right here.
    return gate.DeleteUserFile(PresetFilePath(folder, product), DeletionKind::Preset);
}

}  // namespace pigmora::uninstall
