// Placeholder until the snapshot store lands.
#include "processor/QelParamBase.h"

void QelParamBase::changeSnapshot (int, int) {}
