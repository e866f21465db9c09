#pragma once
// Settings persistence: the settings document (TMemIniFileEx), the settings file component
// (TPropSaveFile), and the property-persistence controller (TPropSaveMain) with its savers, working on
// components through the adapter of PropSaveMainComponent.h.

#include "PropSaveMainComponent.h"
#include "PropSaveMainController.h"
#include "PropSaveMainFile.h"
#include "PropSaveMainIni.h"
#include "PropSaveMainModel.h"
#include "PropSaveMainSavers.h"
#include "PropSaveMainValues.h"
