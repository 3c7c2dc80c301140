// Compiles an animation source (text) into the engine's animation file.
//
//   animc <source.txt> <out.qrd>
//
// One statement a line; '#' starts a comment. Tables get their blank entry 0
// first, so the first "node" line is node index 1.
//   anim <name> <root> <target> [mode N] [priority N] [enddelay F] [flags HEX] [trigger F]
//   node|state|light|sound|soundref|effect <name>
//   sequence <name> [dormant]      reset    (the events that follow go there)
//   event <type> <timing> <start> <size> [<kind>@<offset>=<v>[,<v>...]]...
//     kinds: u8 i16 u32 i32 f (floats) s (a name)
//   message <name>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "qBytes.h"
#include "qEffAnim.h"

namespace {

int Fail(int line, const std::string& why) {
  std::fprintf(stderr, "animc: line %d: %s\n", line, why.c_str());
  return 1;
}

bool PutField(std::vector<uint8_t>* e, const std::string& spec, std::string* why) {
  const size_t at = spec.find('@'), eq = spec.find('=');
  if (at == std::string::npos || eq == std::string::npos || eq < at) return *why = "bad field " + spec, false;
  const std::string kind = spec.substr(0, at);
  const size_t offset = std::strtoul(spec.substr(at + 1, eq - at - 1).c_str(), nullptr, 10);
  std::stringstream values(spec.substr(eq + 1));
  std::string v;
  size_t o = offset;
  while (std::getline(values, v, ',')) {
    const size_t width = kind == "u8" ? 1 : kind == "i16" ? 2 : kind == "s" ? v.size() + 1 : 4;
    if (o + width > e->size()) return *why = "field past the event's size: " + spec, false;
    uint8_t* p = e->data() + o;
    if (kind == "u8") *p = static_cast<uint8_t>(std::strtol(v.c_str(), nullptr, 0));
    else if (kind == "i16") qbytes::PutU16(p, static_cast<uint16_t>(std::strtol(v.c_str(), nullptr, 0)));
    else if (kind == "u32" || kind == "i32") qbytes::PutU32(p, static_cast<uint32_t>(std::strtoll(v.c_str(), nullptr, 0)));
    else if (kind == "f") qbytes::PutF32(p, std::strtof(v.c_str(), nullptr));
    else if (kind == "s") std::memcpy(p, v.c_str(), v.size() + 1);
    else return *why = "unknown kind " + kind, false;
    o += width;
  }
  return true;
}

template <typename T>
void AddNamed(std::vector<T>* table, const std::string& name) {
  if (table->empty()) table->emplace_back();
  T entry{};
  entry.name = name;
  table->push_back(entry);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: animc <source.txt> <out.qrd>\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) return Fail(0, std::string("cannot read ") + argv[1]);
  qEffAnimFileImage image;
  image.anims.emplace_back();
  qEffSequence* seq = nullptr;
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    if (const size_t hash = text.find('#'); hash != std::string::npos) text.erase(hash);
    std::stringstream words(text);
    std::string op;
    if (!(words >> op)) continue;
    if (op == "anim") {
      qEffAnim a;
      if (!(words >> a.name >> a.rootName >> a.targetName)) return Fail(line, "anim needs a name, root and target");
      std::string key;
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
      continue;
    }
    if (op == "message") {
      std::string name;
      words >> name;
      image.messages.push_back(name);
      continue;
    }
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
      std::string mode;
      if (words >> mode && mode == "dormant") seq->state = seq->rewindState = Q_SEQ_DORMANT;
    } else if (op == "reset") {
      seq = &a.reset;
      seq->name = "reset";
    } else if (op == "event") {
      if (!seq) return Fail(line, "event outside a sequence");
      int type, timing;
      float start;
      uint32_t size;
      if (!(words >> type >> timing >> start >> size) || size < Q_ANIM_EVENT_HEADER)
        return Fail(line, "event needs a type, timing, start and size");
      std::vector<uint8_t> e(size, 0);
      e[0] = static_cast<uint8_t>(type);
      e[1] = static_cast<uint8_t>(timing);
      qbytes::PutU32(e.data() + 4, size);
      qbytes::PutF32(e.data() + 8, start);
      std::string field, why;
      while (words >> field)
        if (!PutField(&e, field, &why)) return Fail(line, why);
      seq->events.insert(seq->events.end(), e.begin(), e.end());
    } else {
      return Fail(line, "unknown statement " + op);
    }
  }
  if (qEffAnimWriteFile(argv[2], image) != 0) return Fail(0, std::string("cannot write ") + argv[2]);
  return 0;
}
