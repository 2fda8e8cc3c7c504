#pragma once

// The widget styles the editor shell uses: the main style, the help line's and
// the info icon's label styles, the top bar's button style and the flat menu.

#include "gui/lookandfeel/MainStyle.h"
#include "gui/lookandfeel/LabelStyles.h"
#include "gui/lookandfeel/RowButtonStyles.h"
#include "gui/lookandfeel/MenuStyles.h"
