// The animated parts of the demo world: the world script builds the nodes;
// here the anims of its animation file are loaded and bound to them, as the
// mission load does.
#include "demo_anims.h"

#include <initializer_list>

#include "qEffect.h"

bool demoAnimsBuild(dwNode* world) {
  for (const char* name : {"radar_mast", "radar_dish", "hangar_door", "tower_beacon"})
    if (!dwListFindNode(DW_LIST_ALL, name)) return false;
  qEffSetWorld(world);
  qEffAnimLoadAll(nullptr);
  return true;
}
