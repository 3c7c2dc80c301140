// The pilot file's services that the debriefing calls.
#pragma once

// Records a mission's result in the pilot file: 1 when the file changed.
int PilotRecordResult(int campaign, int mission, int won, int score, float seconds);
// Hands the world state left by the pilot's win of the mission before this
// one in its campaign to the save handlers; 0 for a campaign's first mission
// or without such a win.
int PilotLoadPreviousMissionState(int campaign, int mission);
