// The factory library: every look the product ships (a whole setting, filed in the category of
// its medium) and every preset of the window's preset groups, kept as one table so that the
// generated files never disagree with each other.
//
// A preset holds exactly the keys of its group's box in the window (applying a preset sends
// only those, comparing against it reads only those); keys a preset does not name keep the
// group's neutral value: the registry's default, or 0 for the layer effects, whose values are
// relative to the background. A look names the presets it uses, one per group at most, and
// takes their values, so every group of the window shows its preset unmodified after the look
// loads; a group the look does not name keeps its "Default" preset. The look's own values may
// therefore only touch keys that belong to no preset group.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "filter/ParameterMap.h"

namespace pigmora {

struct FactoryValue {
    ParameterKey key;
    QVariant value;
};
using FactoryValues = QList<FactoryValue>;

struct FactoryPresetGroup {
    QString name;
    // The parameter that holds the group's preset reference.
    ParameterKey referenceKey;
    QList<ParameterKey> keys;
    // The media whose window shows the group; empty for every medium.
    QList<ParameterKey> media;
    // The group's values are relative to the background layer (the layer effects).
    bool relative = false;
    // Further folders that receive the same files: the registry builds the pen default for
    // "Pen-LayerEffect" while the window's pen box lists "Stylize-Pen".
    QStringList mirrors;
};

struct FactoryPresetFile {
    QString group;
    QString name;
    QString description;
    FactoryValues values;
};

struct FactoryLook {
    // Empty only for "Factory Default".
    QString category;
    QString name;
    QString description;
    ParameterKey medium;
    // "Group/Name" of each preset the look takes whole.
    QStringList presets;
    FactoryValues values;
};

const QList<FactoryPresetGroup>& FactoryPresetGroups();
const FactoryPresetGroup* FindFactoryPresetGroup(const QString& name);
// The "*-LayerEffect" group of a medium; null for a code that is no medium.
const FactoryPresetGroup* LayerEffectGroupOf(ParameterKey medium);
// The category a medium's looks are filed in: the medium's name in the window's list.
QString MediumCategory(ParameterKey medium);

const QList<FactoryPresetFile>& FactoryPresets();
const FactoryPresetFile* FindFactoryPreset(const QString& group, const QString& name);
// "Factory Default" first, then the media in the order of the window's list.
const QList<FactoryLook>& FactoryLooks();

// Exactly the group's keys: the preset's values over the group's neutral ones.
ParameterMap PresetParameterValues(const FactoryPresetFile& preset, const ParameterMap& defaults);

// The look's whole setting over the registry's defaults (without its name and description
// maps). False with the reason when the table is inconsistent: an unknown preset, a preset of
// a group the medium does not show, two presets of one group, or a value on a preset key.
bool BuildLookParameters(const FactoryLook& look, const ParameterMap& defaults, ParameterMap& out,
                         QString& error);

}  // namespace pigmora
