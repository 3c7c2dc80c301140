// The anim events' field table by name, built from the one list in
// qEffAnimEvent.h, for the tools that write events from text.
#include <array>
#include <iterator>

#include "qEffAnim.h"
#include "qEffAnimEvent.h"

namespace {

#define Q_EV_FIELD_ROW(name, kind, offset) {#name, qEvKind::kind, offset},
#define Q_EV_FLAG_ROW(name, mask) {#name, mask},
#define Q_EV_TABLES(number, name, text, Fields, Flags, minSize)                                 \
  const qEvFieldInfo kFields_##name[] = {Q_EV_FIELDS_##Fields(Q_EV_FIELD_ROW){nullptr, {}, 0}}; \
  const qEvFlagInfo kFlags_##name[] = {Q_EV_FLAGS_##Flags(Q_EV_FLAG_ROW){nullptr, 0}};
Q_ANIM_EVENT_TYPES(Q_EV_TABLES)

// The lists end in a blank row so that an empty list is still an array.
#define Q_EV_TYPE_ROW(number, name, text, Fields, Flags, minSize)                                      \
  {number, text, minSize, kFields_##name, std::size(kFields_##name) - 1, kFlags_##name, std::size(kFlags_##name) - 1},
const qEvTypeInfo kTypes[] = {Q_ANIM_EVENT_TYPES(Q_EV_TYPE_ROW)};

#define Q_EV_SIZE_ROW(number, name, text, Fields, Flags, minSize) sizes[number] = minSize;
constexpr std::array<uint16_t, 42> MinSizes() {
  std::array<uint16_t, 42> sizes{};
  Q_ANIM_EVENT_TYPES(Q_EV_SIZE_ROW)
  return sizes;
}
constexpr std::array<uint16_t, 42> kMinSizes = MinSizes();

}  // namespace

uint32_t qEffAnimEventMinSize(int type) { return type >= 1 && type <= 41 ? kMinSizes[size_t(type)] : 0; }

const qEvTypeInfo* qEvTypeByNumber(int type) {
  for (const qEvTypeInfo& t : kTypes)
    if (t.type == type) return &t;
  return nullptr;
}

const qEvTypeInfo* qEvTypeByName(const std::string& name) {
  for (const qEvTypeInfo& t : kTypes)
    if (name == t.name) return &t;
  return nullptr;
}

size_t qEvKindWidth(qEvKind kind) {
  switch (kind) {
    case qEvKind::u8: return 1;
    case qEvKind::i16:
    case qEvKind::u16: return 2;
    case qEvKind::u32:
    case qEvKind::i32:
    case qEvKind::f32: return 4;
    case qEvKind::vec3:
    case qEvKind::ramp: return 12;
    case qEvKind::name32: return 32;
    case qEvKind::name10: return 10;
  }
  return 0;
}
