// The mission options record's save chunk, shown on the options screen.
#include "fe_options.h"

#include <cstdio>
#include <cstring>

#include "qSave.h"

namespace {
void SaveOptions(qSaveContext* context, void*) {
  // Choices still on the screen go into the record first, so the chunk holds what the player sees.
  OptionsScreenApply();
  uint8_t chunk[MISSION_OPTIONS_SIZE];
  MissionOptions().Encode(chunk);
  qSaveWriteChunk(context, "OPTIONS", chunk, sizeof chunk);
}
void LoadOptions(qSaveContext*, const char* chunk, const void* data, uint32_t size, void*) {
  // Chunks with other names are passed over.
  if (std::strcmp(chunk, "OPTIONS") != 0) return;
  // A chunk that Decode refuses is reported, and the screen's choices stay as they are.
  if (!MissionOptions().Decode(static_cast<const uint8_t*>(data), size)) {
    std::fprintf(stderr, "The OPTIONS chunk of %u bytes is not a mission options record; it is ignored\n", size);
    return;
  }
  OptionsScreenLoadControls();
}
}  // namespace

int MissionOptionsRegisterSave() { return qSaveRegister("OPTIONS", SaveOptions, LoadOptions, 100, nullptr); }
