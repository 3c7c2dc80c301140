// Scene events of the mission's animations.
#pragma once

struct CVehicle;
struct dwNode;

// An animation's event code; `node` is the animation's node (vehicle events
// act on the vehicle it belongs to).
void VehOnScriptEvent(const void* anim, dwNode* node, int code);
void VehEventStop(CVehicle* v);
void VehEventGo(CVehicle* v);
void VehEventsReset();
