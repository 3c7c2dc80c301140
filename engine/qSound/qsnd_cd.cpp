// CD audio: the drive opened with the sound script, named track lists, play
// modes (once, to the end of the disc, looped through the end notification),
// pause and resume, and the CD volume through the auxiliary CD device or the
// mixer's CD line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plat_cdaudio.h"
#include "plat_window.h"
#include "qCfg.h"
#include "qReader.h"
#include "qUtil.h"
#include "qsnd_local.h"

namespace {

// ReadTrackLists stores a list only when it holds at least one track; qSndCdPickTrack relies on
// that when it indexes the vector.
struct TrackList {
  std::string name;
  std::vector<int> tracks;
};

// State shared by all the CD calls. mode is 0 after a stop and 1 while paused; otherwise it holds
// the last play or resume mode, or the initial 2. The end track in to outlives a pause, because
// qSndCdResume needs it.
struct CdState {
  int open = 0;
  int leftRight = 0;
  uint16_t deviceId = 0;
  int lastTrack = 0;
  uint32_t discLength = 0;
  int mode = 2;
  int current = 0, from = 0, to = 0;
  int pausedTrack = 0, pausedMinutes = 0, pausedSeconds = 0;
  qCfgSetting* cdSetting = nullptr;
  int auxIndex = -1;
  PlatMixer* mixer = nullptr;
  uint32_t mixerControl = 0;
  uint16_t left = 0, right = 0;
  std::vector<TrackList> lists;
};

CdState s_cd;

// Without a usable setting the CD counts as on.
bool CdOn() { return s_cd.cdSetting ? s_cd.cdSetting->value.i != 0 : true; }

void ClearPosition() { s_cd.pausedTrack = s_cd.pausedMinutes = s_cd.pausedSeconds = 0; }

// Takes the first auxiliary CD device with a volume control and tries the mixers only when there
// is none. A mixer without a CD line is closed at once; the chosen one stays open until
// qSndCdClose.
void FindVolumePath() {
  for (int i = 0; i < platAuxCount(); ++i) {
    PlatAuxCaps caps{};
    if (platAuxGetCaps(i, &caps) != PLAT_CDERR_NONE) continue;
    if (caps.technology == PLAT_AUXCAPS_CDAUDIO && (caps.support & PLAT_AUXCAPS_VOLUME)) {
      s_cd.auxIndex = i;
      s_cd.leftRight = (caps.support & PLAT_AUXCAPS_LRVOLUME) != 0;
      return;
    }
  }
  for (int i = 0; i < platMixerCount(); ++i) {
    PlatMixer* m = platMixerOpen(i);
    if (!m) continue;
    if (platMixerFindCdVolume(m, &s_cd.mixerControl) == PLAT_CDERR_NONE) {
      s_cd.mixer = m;
      return;
    }
    platMixerClose(m);
  }
}

// An item is a name followed by one track number or a list of them: a name with 7 gives one track,
// a name with the list 2, 3, 4 gives three. Elements that are not integers are skipped.
void ReadTrackLists(const qRdrNode* tracks) {
  int n = qRdrListLen(tracks);
  for (int i = 1; i <= n; ++i) {
    const qRdrNode* item = qRdrListAt(tracks, i);
    const char* name = qRdrListLen(item) >= 2 ? qSndWord(qRdrListAt(item, 1)) : nullptr;
    if (!name) continue;
    TrackList list{name, {}};
    const qRdrNode* value = qRdrListAt(item, 2);
    if (value->type == QRDR_INT) {
      list.tracks.push_back(value->value.i);
    } else {
      for (int t = 1; t <= qRdrListLen(value); ++t) {
        const qRdrNode* track = qRdrListAt(value, t);
        if (track->type == QRDR_INT) list.tracks.push_back(track->value.i);
      }
    }
    if (!list.tracks.empty()) s_cd.lists.push_back(std::move(list));
  }
}

// An end past the last track goes to the device as 0: on a disc of 12 tracks, playing track 12
// asks for end 13 and sends 0, while track 5 alone sends 6.
int Play(int from, int to) {
  uint32_t r = platCdPlay(s_cd.deviceId, from, to <= s_cd.lastTrack ? to : 0, g_qSnd.window);
  return r == PLAT_CDERR_NONE ? 1 : Q_SND_MCIERR(r);
}

}  // namespace

void qSndCdInitState() {
  s_cd = CdState{};
}

int qSndCdOpen(const qRdrNode* tracks) {
  if (s_cd.open) return 1;
  // Set before the device is tried, because qSndCdClose, called below when there is no disc, does
  // its device work only when open is set.
  s_cd.open = 1;
  s_cd.cdSetting = qCfgFind("CDAudio");
  if (s_cd.cdSetting && s_cd.cdSetting->type != Q_CFG_DWORD) s_cd.cdSetting = nullptr;
  uint32_t r = platCdOpen(&s_cd.deviceId);
  if (r != PLAT_CDERR_NONE) return Q_SND_MCIERR(r);
  int present = 0;
  if ((r = platCdMediaPresent(s_cd.deviceId, &present)) != PLAT_CDERR_NONE) return Q_SND_MCIERR(r);
  if (!present) {
    // Closing resets open, so a later call can try again once a disc is in.
    qSndCdClose();
    return 0;
  }
  if ((r = platCdTrackCount(s_cd.deviceId, &s_cd.lastTrack)) != PLAT_CDERR_NONE ||
      (r = platCdLength(s_cd.deviceId, &s_cd.discLength)) != PLAT_CDERR_NONE)
    return Q_SND_MCIERR(r);
  FindVolumePath();
  // Needs the volume path that FindVolumePath has just chosen.
  qSndCdGetVolume(&s_cd.left, &s_cd.right);
  ClearPosition();
  ReadTrackLists(tracks);
  return 1;
}

void qSndCdClose() {
  if (s_cd.open) {
    if (s_cd.deviceId) platCdStop(s_cd.deviceId);
    if (s_cd.mixer) platMixerClose(s_cd.mixer);
    s_cd.mixer = nullptr;
    if (s_cd.deviceId) {
      uint32_t r = platCdClose(s_cd.deviceId);
      if (r != PLAT_CDERR_NONE) Q_SND_MCIERR(r);
    }
    s_cd.deviceId = 0;
    s_cd.open = 0;
  }
  s_cd.lists.clear();
}

int qSndCdPickTrack(const char* listName) {
  Q_SND_LOCK();
  if (!listName) return 0;
  for (const TrackList& l : s_cd.lists) {
    if (l.name != listName) continue;
    if (l.tracks.size() == 1) return l.tracks[0];
    size_t n = l.tracks.size();
    // Multiplying before dividing scales the random number to an index: with three tracks, a value
    // halfway through the range gives 1.5, so index 1. The added 1 keeps the largest value below
    // n.
    return l.tracks[static_cast<size_t>(qUtlRand()) * n / (Q_RAND_MAX + 1u)];
  }
  return 0;
}

int qSndCdPlay(int track, int mode) {
  Q_SND_LOCK();
  if (!s_cd.open || !CdOn()) return 0;
  // Asking for the track already playing succeeds without a restart. Mode 6 gets past this test,
  // since a loop must start the same track again.
  if (track == s_cd.current && mode != 6 && s_cd.mode >= 2) return 1;
  uint32_t r = platCdSeek(s_cd.deviceId, track);
  if (r != PLAT_CDERR_NONE) return Q_SND_MCIERR(r);
  s_cd.current = s_cd.from = s_cd.to = track;
  // Modes 2, 5 and 6 end where the next track begins; the others run to the end of the disc.
  s_cd.to = (mode == 2 || mode == 5 || mode == 6) ? track + 1 : s_cd.lastTrack + 1;
  if (!Play(track, s_cd.to)) return 0;
  s_cd.mode = mode;
  return 1;
}

int qSndCdNotify(uint64_t notifyCode, int64_t deviceId) {
  Q_SND_LOCK();
  if (!s_cd.open || (s_cd.mode != 5 && s_cd.mode != 6) || deviceId != s_cd.deviceId ||
      notifyCode != PLAT_MCI_SUCCESSFUL)
    return 0;
  // Passing 6 both forces the restart and keeps the loop going, as the next notification finds
  // mode 6. After a stop the mode is 0, so a late notification starts nothing.
  return qSndCdPlay(s_cd.current, 6);
}

int qSndCdStop() {
  Q_SND_LOCK();
  if (!s_cd.open) return 0;
  uint32_t r = platCdStop(s_cd.deviceId);
  if (r != PLAT_CDERR_NONE) Q_SND_MCIERR(r);
  s_cd.mode = 0;
  ClearPosition();
  return 1;
}

int qSndCdPause() {
  Q_SND_LOCK();
  if (!s_cd.open || s_cd.mode <= 1) return 0;
  uint32_t r = platCdPause(s_cd.deviceId);
  if (r != PLAT_CDERR_NONE) Q_SND_MCIERR(r);
  uint32_t position = 0;
  if ((r = platCdPosition(s_cd.deviceId, &position)) != PLAT_CDERR_NONE) Q_SND_MCIERR(r);
  s_cd.mode = 1;
  // The position is packed from the low byte up as track, minutes, seconds: 0x00150203 is track 3
  // at 2 minutes 21 seconds.
  s_cd.pausedTrack = static_cast<int>(position & 0xFF);
  s_cd.pausedMinutes = static_cast<int>((position >> 8) & 0xFF);
  s_cd.pausedSeconds = static_cast<int>((position >> 16) & 0xFF);
  return 1;
}

int qSndCdResume(int mode) {
  Q_SND_LOCK();
  if (!s_cd.open || s_cd.mode != 1) return 0;
  if (!Play(0, s_cd.to)) return 0;
  s_cd.mode = mode;
  return 1;
}

int qSndCdGetVolume(uint16_t* left, uint16_t* right) {
  Q_SND_LOCK();
  if (!left || !right) return 0;
  uint32_t value = 0;
  if (s_cd.auxIndex >= 0) {
    uint32_t r = platAuxGetVolume(s_cd.auxIndex, &value);
    if (r != PLAT_CDERR_NONE) return Q_SND_MCIERR(r);
    *left = static_cast<uint16_t>(value & 0xFFFF);
    *right = s_cd.leftRight ? static_cast<uint16_t>(value >> 16) : *left;
    return 1;
  }
  if (!s_cd.mixer) return 0;
  uint32_t r = platMixerGetValue(s_cd.mixer, s_cd.mixerControl, &value);
  if (r != PLAT_CDERR_NONE) return Q_SND_MCIERR(r);
  *left = *right = static_cast<uint16_t>(value);
  return 1;
}

int qSndCdSetVolume(uint16_t left, uint16_t right) {
  Q_SND_LOCK();
  if (!s_cd.open) return 0;
  // leftRight is set only for an auxiliary device with separate sides. Left 0x4000 and right
  // 0x8000 then pack to 0x80004000; otherwise the single value is their mean, 0x6000.
  uint32_t value = s_cd.leftRight ? (left | (static_cast<uint32_t>(right) << 16)) : (left + right) / 2u;
  if (s_cd.auxIndex >= 0) {
    uint32_t r = platAuxSetVolume(s_cd.auxIndex, value);
    if (r != PLAT_CDERR_NONE) return Q_SND_MCIERR(r);
  } else if (s_cd.mixer) {
    uint32_t r = platMixerSetValue(s_cd.mixer, s_cd.mixerControl, value);
    if (r != PLAT_CDERR_NONE) Q_SND_MCIERR(r);
  }
  s_cd.left = left;
  s_cd.right = right;
  return 1;
}

int qSndCdMode() {
  Q_SND_LOCK();
  return s_cd.mode;
}

int qSndCdTrack() {
  Q_SND_LOCK();
  return s_cd.current;
}

// Returns 0 so that a caller can report an error and fail in one statement.
int qSndMciError(uint32_t error, const char* file, int line) {
  char text[256];
  platCdErrorText(error, text, sizeof text);
  std::fprintf(stderr, "%s(%d): MCIError [%s]\n", file, line, text);
  std::fflush(stderr);
  return 0;
}
