/*
 * Looks the text up at each call, so a changed translator takes effect.
 */
#include "ui/common/FactoryDefaultSetting.h"

#include <QCoreApplication>

namespace pigmora {

QString FactoryDefaultSettingName() {
    return QCoreApplication::translate("FilterWindow", "Factory Default");
}

}  // namespace pigmora
