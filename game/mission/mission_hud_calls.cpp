// What the mission answers the HUD: the objectives' review in the inset, the
// open objectives and the launch points of the landing guidance.
#include "hud_calls.h"
#include "mission.h"

void MissionRegisterHudCalls() {
  HudSetMissionCalls({
      [](int index, int direction, dwNode* camera, int* viewValid, qVec3* eye, qEuler* angles) {
        return Mission().ReviewObjective(index, direction, camera, viewValid, eye, angles);
      },
      [] { return Mission().ReviewNextObjective(); },
      [] { Mission().StopReviewAnim(); },
      [] { return Mission().CountOpenObjectives(); },
      MissionLaunchList,
  });
}
