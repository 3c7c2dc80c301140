// The options screen's side of the mission options record: its save chunk
// and the nine choices that fill it.
#pragma once

#include "mission_options.h"

// Registers the "OPTIONS" save handler with the save registry.
int MissionOptionsRegisterSave();

// What the options screen's nine choices show, by cycle value.
struct OptionValues {
  int skill, speed, ordnance, fuel, brs, chaff, gear, view, controls;
};
// The settings as the choices show them.
OptionValues OptionValuesFromSettings();
// The choices into the record and the settings. A skill outside 0 to 2
// leaves the record's skill, and the setting is stored from the record.
void ApplyOptionValues(const OptionValues& values);
// Brings the record and the settings into line: from the options screen's
// choices once it exists, else from the settings. Before each mission and
// when the options screen is left.
void ApplyGameOptions();
// The record's defaults, and the settings from them.
void ResetGameOptions();

// The configure screen (video and sound); pushed by the options screen.
void PushConfigureScreen();
// Deletes the options screen kept between visits.
void DestroyOptionsDialog();
// Shows the settings on the options screen's choices, when it exists.
void OptionsScreenLoadControls();
// Applies the options screen's choices, when it exists (before a snapshot).
void OptionsScreenApply();
