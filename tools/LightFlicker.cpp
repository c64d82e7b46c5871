/*
 * Each update draws a fresh noise sample and sets the intensity from the base kept in awake, so
 * dips don't add up over frames.
 */
#include "tools/LightFlicker.h"

#include "platform/engine/app.h"
#include "platform/engine/math.h"

namespace bz {

void LightFlicker::awake() {
  lightComp = get_component<Light2D>();
  if (lightComp) baseIntensity = lightComp->intensity;
}

void LightFlicker::update() {
  if (!flicker || !lightComp) return;
  float r = random_range(0.f, 1000.f);
  float n = clamp01(perlin_noise(r, static_cast<float>(Time::time())));
  lightComp->intensity = lerp(baseIntensity - flickerIntensity, baseIntensity, n);
}

}  // namespace bz
