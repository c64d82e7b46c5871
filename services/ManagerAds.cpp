#include "services/ManagerAds.h"

namespace bz {

void ManagerAds::awake() { (void)RegisterInstance(this); }

void ManagerAds::ShowInterstitial() {}

}  // namespace bz
