// What the host knows of the loaded plug-in's own vocabulary, all of it from
// the plug-in's scan: the event its command is played and recorded as, and
// the name it is known by, which the string of UI hooks entry 8 holds and the
// history state of its suspended procedure carries. The host knows no
// plug-in's codes or names of its own.
#pragma once

#include <string>

#include "hostapi/FourCC.h"

namespace tervane::host {

struct PluginIdentity {
  FourCC eventClass = 0;
  FourCC event = 0;  // 0: none known, so no event of the host runs "Do It"
  std::string name;
};

}  // namespace tervane::host
