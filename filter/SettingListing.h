// The settings a settings folder holds (a factory or user tree's "<root>/<filter id>" folder):
// every ".f1s" file of the folder that reads as a setting of the product and of that filter,
// with its name, category and description in the running locale's language. Files that do
// not read are left out. In file name order; reads only the files' headers.
#pragma once

#include <QList>
#include <QString>

namespace pigmora {

struct ListedSetting {
    QString path;  // absolute
    QString name;
    QString category;  // empty for a setting outside the categories
    QString description;
};

QList<ListedSetting> ListSettings(const QString& folder, const QString& filterId);

}  // namespace pigmora
