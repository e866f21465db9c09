#pragma once
// Settings persistence: the settings document (TMemIniFileEx), the settings file component
// (TPropSaveFile) and the typed value forms they share.

#include "PropSaveMainFile.h"
#include "PropSaveMainIni.h"
#include "PropSaveMainValues.h"
