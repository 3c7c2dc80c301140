// Reader tree bytes written by hand, so that the tests of what reads trees do
// not lean on the encoder: each value its type word (1 int, 2 float, 3 string,
// 4 list) and its payload, little-endian.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace rdrbytes {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline Bytes I(int32_t v) {
  Bytes b;
  Put32(&b, 1);
  Put32(&b, static_cast<uint32_t>(v));
  return b;
}
inline Bytes F(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  Bytes b;
  Put32(&b, 2);
  Put32(&b, bits);
  return b;
}
inline Bytes S(const std::string& s) {
  Bytes b;
  Put32(&b, 3);
  Put32(&b, static_cast<uint32_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
  return b;
}
// A list counts itself among its words: its children and one.
inline Bytes L(std::initializer_list<Bytes> children) {
  Bytes b;
  Put32(&b, 4);
  Put32(&b, static_cast<uint32_t>(children.size() + 1));
  for (const Bytes& c : children) b.insert(b.end(), c.begin(), c.end());
  return b;
}
inline Bytes Raw(std::initializer_list<uint32_t> words) {
  Bytes b;
  for (uint32_t w : words) Put32(&b, w);
  return b;
}
inline Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace rdrbytes
