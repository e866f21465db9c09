#pragma once
// The enhanced standard controls of the component library, one header each; this header brings them all.

#include "xImprovedCompsButton.h"
#include "xImprovedCompsComboBox.h"
#include "xImprovedCompsEditNum.h"
#include "xImprovedCompsGroupBox.h"
#include "xImprovedCompsImageList.h"
#include "xImprovedCompsLists.h"
#include "xImprovedCompsMemo.h"
#include "xImprovedCompsPageControl.h"
#include "xImprovedCompsRichEdit.h"
