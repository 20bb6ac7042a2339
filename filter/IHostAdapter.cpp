#include "filter/IHostAdapter.h"

namespace pigmora {

IHostAdapter::~IHostAdapter() = default;

ProgressAbortDelegate::~ProgressAbortDelegate() = default;

}  // namespace pigmora
