// Roles of a joystick's axes. The host numbers a device's axes in the order of
// its absolute-axis codes; the roles follow the codes (which are the device's
// own usages: X, Y, Z, Rx, Ry, Rz, throttle, rudder, ...). A stick without a Z
// axis has its throttle there and one without Rz its rudder, so the flight
// controls sit on X, Y, Z and Rz on every stick. Further axes become the two
// sliders; any beyond those have no role (-1).
#pragma once
#include <vector>

// Roles for the host's axes given their codes in host order.
std::vector<int> platJoyRolesFromCodes(const std::vector<int>& codes);
// Roles for a device whose codes are unknown: X, Y, Z, Rz, Rx, Ry, then sliders.
std::vector<int> platJoyRolesByIndex(int axisCount);
