#pragma once

// The widget styles the editor shell uses: the main look, the help line, the
// info icon, the top bar's buttons and the flat combo boxes.
#include "gui/lookandfeel/LabelStyles.h"
#include "gui/lookandfeel/MainStyle.h"
#include "gui/lookandfeel/MenuStyles.h"
#include "gui/lookandfeel/RowButtonStyles.h"
