#pragma once
// The engine's public face for app code.
#include "platform/engine/action.h"
#include "platform/engine/app.h"
#include "platform/engine/audio.h"
#include "platform/engine/log.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/render.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene.h"
#include "platform/engine/texture.h"
#include "platform/engine/ui.h"
#include "platform/engine/web.h"
