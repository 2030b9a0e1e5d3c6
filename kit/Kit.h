#pragma once

// The whole widget kit (namespace rk).
#include "ArtSource.h"
#include "ArtImage.h"
#include "ArtStore.h"
#include "ArtSet.h"
#include "Palette.h"
#include "ProductInfo.h"
#include "LookAndFeel.h"
#include "EditorBase.h"
#include "Knob.h"
#include "Lamp.h"
#include "ValueWindow.h"
#include "Lane.h"
#include "DevReadout.h"
#include "ArtButton.h"
#include "ButtonGroup.h"
#include "Selector.h"
