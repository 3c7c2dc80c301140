// Compiles an animation source (text) into the engine's animation file.
//
//   animc <source.txt> <out.qrd>
//
// One statement a line; '#' starts a comment. Tables get their blank entry 0
// first, so the first "node" line is node index 1.
//   anim <name> <root> <target> [mode N] [priority N] [enddelay F] [flags HEX] [trigger F]
//   node|state|light|sound|soundref|effect <name>
//   sequence <name> [dormant]      reset    (the events that follow go there)
//   event <type> <clock> <start> [<field>=<value>]...
//     type: an event name (interpolate, loop, light, ...); clock: anim, sequence or event;
//     fields by their names; a vector or ramp is three numbers joined by commas, a name
//     is written as it stands, flags are names joined by '|' or a number
//   key <start> <end> [translate=<base x,y,z>,<rate x,y,z>] [rotate=<quaternion x,y,z,w>,<rate x,y,z>]
//       [scale=<base x,y,z>,<rate x,y,z>]      (a key of the keyTrack event before it)
//   message <name>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "qBytes.h"
#include "qEffAnim.h"
#include "qEffAnimEvent.h"

namespace {

int Fail(int line, const std::string& why) {
  std::fprintf(stderr, "animc: line %d: %s\n", line, why.c_str());
  return 1;
}

// Empty parts are kept so that callers can reject them. std::getline yields nothing after a final
// separator, hence the extra part: "1,2," gives "1", "2" and "". Empty text gives no parts at all.
std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, by)) parts.push_back(part);
  if (!text.empty() && text.back() == by) parts.emplace_back();
  return parts;
}

// The number must take up the whole text, so "1.5x" fails. errno is cleared first because strtof
// sets it on a range error but never resets it.
bool ParseFloat(const std::string& text, float* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  *out = std::strtof(text.c_str(), &end);
  return errno == 0 && *end == '\0';
}

// The count must match exactly. On failure some of the output may already be written, so callers
// use it only after true.
bool ParseFloats(const std::string& text, size_t count, float* out) {
  const std::vector<std::string> parts = Split(text, ',');
  if (parts.size() != count) return false;
  for (size_t i = 0; i < count; ++i)
    if (!ParseFloat(parts[i], &out[i])) return false;
  return true;
}

// An integer that fits the field's width, or flag names joined by '|'.
bool ParseInteger(const qEvTypeInfo& type, const qEvFieldInfo& field, const std::string& text, long long* out) {
  if (text.empty()) return false;
  // Starts with the span of signed and unsigned 32-bit values together; the lines below narrow it
  // to the field's kind.
  long long lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<uint32_t>::max();
  if (field.kind == qEvKind::u8) lo = 0, hi = 0xff;
  if (field.kind == qEvKind::i16) lo = -0x8000, hi = 0x7fff;
  if (field.kind == qEvKind::u16) lo = 0, hi = 0xffff;
  if (field.kind == qEvKind::i32) hi = std::numeric_limits<int32_t>::max();
  if (field.kind == qEvKind::u32) lo = 0;
  // Base 0 lets the prefix choose the radix: 0x10 is 16 and 010 is 8. Text consumed to its end is
  // a number and stands or falls by the range; anything else is tried as flag names, and only in a
  // field called "flags".
  char* end = nullptr;
  errno = 0;
  *out = std::strtoll(text.c_str(), &end, 0);
  if (*end == '\0') return errno == 0 && *out >= lo && *out <= hi;
  if (std::strcmp(field.name, "flags") != 0) return false;
  *out = 0;
  // Each name adds its mask, and one unknown name rejects the whole value.
  for (const std::string& name : Split(text, '|')) {
    size_t i = 0;
    while (i < type.flagCount && name != type.flags[i].name) ++i;
    if (i == type.flagCount) return false;
    *out |= type.flags[i].mask;
  }
  // A mask may have bits above the field's width, which the narrowing store would drop, so it is
  // refused here.
  return *out <= hi;
}

// Writes "<field>=<value>" into the event by the field table of its type.
bool PutField(const qEvTypeInfo& type, std::vector<uint8_t>* e, const std::string& spec, std::string* why) {
  // Splits at the first '=', so a value may itself contain one. The failing returns use the comma
  // operator: they set the reason, then yield false.
  const size_t eq = spec.find('=');
  if (eq == std::string::npos) return *why = "no value in " + spec, false;
  const std::string name = spec.substr(0, eq), value = spec.substr(eq + 1);
  const qEvFieldInfo* field = nullptr;
  for (size_t i = 0; i < type.fieldCount && !field; ++i)
    if (name == type.fields[i].name) field = &type.fields[i];
  if (!field) return *why = std::string("no field ") + name + " in a " + type.name + " event", false;
  // The caller has zeroed the event, so a field that is not given stays zero.
  uint8_t* p = e->data() + field->offset;
  const size_t width = qEvKindWidth(field->kind);
  float v[3];
  long long n = 0;
  // A case that cannot read its value breaks out to the shared error at the end; success returns
  // directly.
  switch (field->kind) {
    case qEvKind::f32:
      if (!ParseFloat(value, v)) break;
      qbytes::PutF32(p, v[0]);
      return true;
    case qEvKind::vec3:
    case qEvKind::ramp:
      if (!ParseFloats(value, 3, v)) break;
      for (int i = 0; i < 3; ++i) qbytes::PutF32(p + 4 * i, v[i]);
      return true;
    case qEvKind::name32:
    case qEvKind::name10:
      // A name as long as the field is refused too, because the copy includes the terminating
      // zero.
      if (value.size() >= width) break;
      std::memcpy(p, value.c_str(), value.size() + 1);
      return true;
    default:
      if (!ParseInteger(type, *field, value, &n)) break;
      // The range is already checked, so the casts lose nothing: -1 in a signed 16-bit field is
      // stored as 0xffff.
      if (width == 1) *p = static_cast<uint8_t>(n);
      if (width == 2) qbytes::PutU16(p, static_cast<uint16_t>(n));
      if (width == 4) qbytes::PutU32(p, static_cast<uint32_t>(n));
      return true;
  }
  return *why = "bad value for " + name + ": " + value, false;
}

// A key of a key track: the channels given, each a base and a rate.
bool MakeKey(std::stringstream& words, std::vector<uint8_t>* key, std::string* why) {
  namespace K = qEv::Key;
  float start, end;
  if (!(words >> start >> end)) return *why = "key needs a start and an end", false;
  // Channels are written in the order of this table, whatever their order in the source. One given
  // twice keeps its last value.
  struct Channel {
    const char* name;
    uint32_t bit;
    size_t base;   // floats of the base
    std::string value;
  } channels[3] = {{"translate", K::translate, 3, {}}, {"rotate", K::rotate, 4, {}}, {"scale", K::scale, 3, {}}};
  std::string word;
  while (words >> word) {
    const size_t eq = word.find('=');
    Channel* c = nullptr;
    for (Channel& candidate : channels)
      if (eq != std::string::npos && word.substr(0, eq) == candidate.name) c = &candidate;
    if (!c) return *why = "bad key channel " + word, false;
    c->value = word.substr(eq + 1);
  }
  // Reserves the header first; its mask and times are filled in once the channels have been read.
  key->assign(K::kHeader, 0);
  uint32_t mask = 0;
  for (const Channel& c : channels) {
    // An empty value, as in "rotate=", counts as a channel not given.
    if (c.value.empty()) continue;
    // Room for the longest channel, a quaternion and its rate: 4 + 3 floats.
    float v[7];
    if (!ParseFloats(c.value, c.base + 3, v)) return *why = std::string("bad values for ") + c.name, false;
    mask |= c.bit;
    // Each block has the same size, with the rate at a fixed offset. After a base of three floats
    // the unused bytes stay zero.
    std::vector<uint8_t> bytes(K::kChannel, 0);
    for (size_t i = 0; i < c.base; ++i) qbytes::PutF32(bytes.data() + 4 * i, v[i]);
    qEvPut(bytes.data(), K::rate, qVec3{v[c.base], v[c.base + 1], v[c.base + 2]});
    key->insert(key->end(), bytes.begin(), bytes.end());
  }
  if (!mask) return *why = "key without a channel", false;
  qEvPut(key->data(), K::channels, mask);
  qEvPut(key->data(), K::start, start);
  qEvPut(key->data(), K::end, end);
  return true;
}

// On an unknown word the clock is left unset, so callers must check the result.
bool ParseClock(const std::string& word, uint8_t* clock) {
  if (word == "anim") *clock = qEv::animClock;
  else if (word == "sequence") *clock = qEv::sequenceClock;
  else if (word == "event") *clock = qEv::eventClock;
  else return false;
  return true;
}

// The blank entry is added with the first name, so that name gets index 1 while a table without
// names stays empty.
template <typename T>
void AddNamed(std::vector<T>* table, const std::string& name) {
  if (table->empty()) table->emplace_back();
  T entry{};
  entry.name = name;
  table->push_back(entry);
}

}  // namespace

// Reads the source line by line into an image in memory and writes it only after the last line. An
// error on the way returns 1 and leaves an existing output file untouched; wrong usage returns 2.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: animc <source.txt> <out.qrd>\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) return Fail(0, std::string("cannot read ") + argv[1]);
  qEffAnimFileImage image;
  // Animation 0 is blank, so the first "anim" statement makes index 1.
  image.anims.emplace_back();
  // Points into the newest animation and is cleared when another is added, since growing the list
  // can move the animations.
  qEffSequence* seq = nullptr;
  // An offset rather than a pointer, because the event bytes can move as they grow.
  size_t lastEvent = std::string::npos;   // where the current sequence's last event starts
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    // The comment is cut before any word is read, so no name can contain '#'.
    if (const size_t hash = text.find('#'); hash != std::string::npos) text.erase(hash);
    std::stringstream words(text);
    std::string op;
    if (!(words >> op)) continue;
    if (op == "anim") {
      qEffAnim a;
      if (!(words >> a.name >> a.rootName >> a.targetName)) return Fail(line, "anim needs a name, root and target");
      std::string key;
      // Settings come in pairs of name and value. Flags are read as hexadecimal with or without
      // 0x, and a trigger sets both the total and what is left of it.
      while (words >> key) {
        std::string v;
        if (!(words >> v)) return Fail(line, "no value for " + key);
        if (key == "mode") a.startMode = static_cast<uint8_t>(std::atoi(v.c_str()));
        else if (key == "priority") a.priority = static_cast<uint8_t>(std::atoi(v.c_str()));
        else if (key == "enddelay") a.endDelay = std::strtof(v.c_str(), nullptr);
        else if (key == "flags") a.flags = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 16));
        else if (key == "trigger") a.triggerTotal = a.triggerLeft = std::strtof(v.c_str(), nullptr);
        else return Fail(line, "unknown anim setting " + key);
      }
      image.anims.push_back(a);
      seq = nullptr;
      lastEvent = std::string::npos;
      continue;
    }
    // Messages belong to the whole file, so they may precede the first animation and do not end
    // the current sequence.
    if (op == "message") {
      std::string name;
      words >> name;
      image.messages.push_back(name);
      continue;
    }
    // The blank animation counts as one, so a size below 2 means that no "anim" has been read.
    if (image.anims.size() < 2) return Fail(line, op + " before the first anim");
    qEffAnim& a = image.anims.back();
    std::string name;
    if (op == "node" || op == "state" || op == "light" || op == "sound" || op == "soundref" || op == "effect") {
      if (!(words >> name)) return Fail(line, op + " needs a name");
      if (op == "node") AddNamed(&a.nodes, name);
      if (op == "state") AddNamed(&a.nodeStates, name);
      if (op == "light") AddNamed(&a.lights, name);
      if (op == "sound") AddNamed(&a.soundNodes, name);
      if (op == "soundref") AddNamed(&a.soundRefs, name);
      if (op == "effect") AddNamed(&a.effectRefs, name);
    } else if (op == "sequence") {
      if (!(words >> name)) return Fail(line, "sequence needs a name");
      a.sequences.emplace_back();
      seq = &a.sequences.back();
      seq->name = name;
      lastEvent = std::string::npos;
      std::string mode;
      // The rewind state is set as well, so both states agree on dormant.
      if (words >> mode && mode == "dormant") seq->state = seq->rewindState = Q_SEQ_DORMANT;
    } else if (op == "reset") {
      // The reset sequence is a member of the animation, outside its list of sequences. A second
      // "reset" goes on adding to the same events.
      seq = &a.reset;
      seq->name = "reset";
      lastEvent = std::string::npos;
    } else if (op == "event") {
      if (!seq) return Fail(line, "event outside a sequence");
      std::string typeName, clockName;
      float start;
      uint8_t clock;
      if (!(words >> typeName >> clockName >> start)) return Fail(line, "event needs a type, clock and start");
      const qEvTypeInfo* type = qEvTypeByName(typeName);
      if (!type) return Fail(line, "unknown event type " + typeName);
      if (!ParseClock(clockName, &clock)) return Fail(line, "unknown clock " + clockName);
      // Starts at the type's minimum size, all zero; the header is filled first and the fields
      // given are laid over it.
      std::vector<uint8_t> e(type->minSize, 0);
      qEvPut(e.data(), qEv::Header::type, type->type);
      qEvPut(e.data(), qEv::Header::timing, clock);
      qEvPut(e.data(), qEv::Header::size, static_cast<uint32_t>(e.size()));
      qEvPut(e.data(), qEv::Header::start, start);
      std::string field, why;
      while (words >> field)
        if (!PutField(*type, &e, field, &why)) return Fail(line, why);
      // Taken before the insert, when the end of the bytes is where the new event will start.
      lastEvent = seq->events.size();
      seq->events.insert(seq->events.end(), e.begin(), e.end());
    } else if (op == "key") {
      // The first two tests must precede the read of the type, which needs a sequence and a valid
      // offset.
      if (!seq || lastEvent == std::string::npos ||
          qEvGet(&seq->events[lastEvent], qEv::Header::type) != qEvType::keyTrack)
        return Fail(line, "key outside a keyTrack event");
      std::vector<uint8_t> key;
      std::string why;
      if (!MakeKey(words, &key, &why)) return Fail(line, why);
      // Appending suffices because the key track is the last event in the sequence.
      seq->events.insert(seq->events.end(), key.begin(), key.end());
      // Fetched after the insert, which may have moved the bytes. The size then covers the event
      // and all its keys: one that starts at 40 in 120 bytes gets 80.
      uint8_t* e = &seq->events[lastEvent];
      qEvPut(e, qEv::Header::size, static_cast<uint32_t>(seq->events.size() - lastEvent));
    } else {
      return Fail(line, "unknown statement " + op);
    }
  }
  if (qEffAnimWriteFile(argv[2], image) != 0) return Fail(0, std::string("cannot write ") + argv[2]);
  return 0;
}
