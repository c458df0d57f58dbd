#pragma once
// The whole UI model: rectangles and canvases, elements, touch controls, the UI system.
#include "engine/ui/bindings.h"
#include "engine/ui/controls.h"
#include "engine/ui/input.h"
#include "engine/ui/rect.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/ui_types.h"
#include "engine/ui/widgets.h"
