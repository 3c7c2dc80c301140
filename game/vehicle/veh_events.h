// Scene events of the mission's animations.
#pragma once

struct CVehicle;
struct dwNode;
struct qEffAnim;

// An animation's event code; `node` is the animation's node (vehicle events
// act on the vehicle it belongs to).
void VehOnScriptEvent(const void* anim, dwNode* node, int code);
void VehEventStop(CVehicle* v);
void VehEventGo(CVehicle* v);
void VehEventsReset();
// The anim that froze the simulation (event 20) waits for the player's key;
// null when none waits. Ending the wait lets the simulation run again.
qEffAnim* VehKeyWaitAnim();
void VehEndKeyWait();
