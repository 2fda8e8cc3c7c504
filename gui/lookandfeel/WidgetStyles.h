#pragma once

// Every widget style of the program, for panels that attach several.
#include "FlatButtonStyles.h"
#include "KnobStyles.h"
#include "LabelStyles.h"
#include "MainStyle.h"
#include "MenuStyles.h"
#include "ModuleButtonStyles.h"
#include "ModuleSliderStyles.h"
#include "NumberBoxStyle.h"
#include "RowButtonStyles.h"
#include "SliderStyles.h"
