/*
 * Registers the pop-up template's holder, where PopUpOk::Instance looks it up.
 */
#include "ui/ManagerPopUps.h"

namespace bz {

void ManagerPopUps::awake() { (void)RegisterInstance(this); }

}  // namespace bz
