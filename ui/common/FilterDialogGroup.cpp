#include "ui/common/FilterDialogGroup.h"

namespace pigmora {

const QString FilterDialogGroup = QStringLiteral("FilterDialog");

}  // namespace pigmora
