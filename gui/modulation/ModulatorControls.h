#pragma once

// The learn-safe controls and the widget styles the modulation panels use.
// TODO(styles): until the widget styles and learn-safe controls are merged,
// they come from a stand-in header.
#include "stub_controls.h"
