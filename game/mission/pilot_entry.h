// The pilot file's services that the debriefing calls.
#pragma once

// Records a mission's result in the pilot file: 1 when the file changed.
int PilotRecordResult(int campaign, int mission, int won, int score, float seconds);
