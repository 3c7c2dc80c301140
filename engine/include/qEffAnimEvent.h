// The named fields of the anim events. An event is a variable-length record
// stored byte for byte in the animation file: a 12-byte header, then a payload
// laid out by its type. One table below names every field and flag; the
// engine's handlers read and write events through it, the animation compiler
// turns the names of its text source into bytes with it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "qBytes.h"
#include "qMath.h"

// A start, an end and a rate per second, three floats back to back.
struct qEvRamp {
  // Twelve bytes in the event, in this order, which is how qEvGet and qEvPut walk them. A ramp at
  // 28, like ScreenRect's x, therefore ends where the next one starts, at 40.
  float start, end, rate;
};

// A NUL-padded name of N bytes.
template <size_t N>
struct qEvName {};

// A field of an event: its C++ type and its offset from the event's start.
template <typename T>
struct qEvField {
  // The type T exists only at compile time and picks the qEvGet or qEvPut overload; the offset is
  // all that is stored. For event fields it counts the 12-byte header in, so a payload starts at
  // 12.
  uint16_t offset;
};

using qEvKind_u8 = uint8_t;
using qEvKind_i16 = int16_t;
using qEvKind_u16 = uint16_t;
using qEvKind_u32 = uint32_t;
using qEvKind_i32 = int32_t;
using qEvKind_f32 = float;
using qEvKind_vec3 = qVec3;
using qEvKind_ramp = qEvRamp;
using qEvKind_name32 = qEvName<32>;
using qEvKind_name10 = qEvName<10>;

// The enumerators repeat the suffixes of the qEvKind_ aliases, because the tables use one word for
// both: pasted into an alias it gives the C++ type, and here it gives a run-time tag for the
// tools. A new kind needs both, plus its accessors.
enum class qEvKind : uint8_t { u8, i16, u16, u32, i32, f32, vec3, ramp, name32, name10 };

// ---------------------------------------------------------------------------
// The table. Each event type has a field list F(name, kind, offset) and a
// flag list G(name, mask) for its field "flags"; types that share a payload
// share the lists.

#define Q_EV_FIELDS_Header(F) F(type, u8, 0) F(timing, u8, 1) F(size, u32, 4) F(start, f32, 8)
// An empty list still has to exist, since the payload macro pastes a flag list name for each
// namespace it opens.
#define Q_EV_FLAGS_Header(G)

// The layout adds up to the minimum size in the type table: the offset vector starts at 16 and
// takes 12 bytes, giving 28. Keep the two in step when a field is added or moved.
#define Q_EV_FIELDS_Sound(F) F(soundRef, i16, 12) F(node, i16, 14) F(offset, vec3, 16)
#define Q_EV_FLAGS_Sound(G)

// The flags take one byte at 48 and the next field starts at 52, so bytes 49 to 51 have no name.
// Four-byte fields stay on multiples of four this way.
#define Q_EV_FIELDS_SoundNode(F) \
  F(name, name32, 12) F(cache, i32, 44) F(flags, u8, 48) F(on, u32, 52) F(node, i32, 56) F(position, vec3, 60)
// A flag may carry the same name as a field, as position does here, because flags are declared in
// a nested namespace Flag.
#define Q_EV_FLAGS_SoundNode(G) G(position, 0x1) G(fromNode, 0x2)

#define Q_EV_FIELDS_Effect(F) F(effectRef, i16, 12) F(node, i16, 14) F(offset, vec3, 16)
#define Q_EV_FLAGS_Effect(G)

// The flags need 32 bits here, unlike in SoundNode: the highest mask, 0x100, would not fit in a
// byte.
#define Q_EV_FIELDS_Light(F)                                                                                   \
  F(name, name32, 12) F(cache, i32, 44) F(flags, u32, 48) F(on, u32, 52) F(pointSource, u32, 56)              \
  F(directional, u32, 60) F(saturated, u32, 64) F(node, i32, 68) F(position, vec3, 72) F(orientation, vec3, 84) \
  F(range1, f32, 96) F(range2, f32, 100) F(colour, vec3, 104) F(ambient, f32, 116) F(diffuse, f32, 120)
// The single flag ranges stands for the pair range1 and range2, so there is no way to flag one of
// them alone.
#define Q_EV_FLAGS_Light(G)                                                                            \
  G(position, 0x1) G(fromNode, 0x2) G(orientation, 0x4) G(ranges, 0x8) G(colour, 0x10) G(ambient, 0x20) \
  G(diffuse, 0x40) G(directional, 0x80) G(saturated, 0x100)

// Starting speeds and speeds have separate fields, for example startRange1Speed at 48 and
// range1Speed at 64, so writing the one leaves the other as it was.
#define Q_EV_FIELDS_LightChange(F)                                                                             \
  F(name, name32, 12) F(cache, i32, 44) F(startRange1Speed, f32, 48) F(startRange2Speed, f32, 52)             \
  F(range1Accel, f32, 56) F(range2Accel, f32, 60) F(range1Speed, f32, 64) F(range2Speed, f32, 68)             \
  F(startColourSpeed, vec3, 72) F(colourAccel, vec3, 84) F(colourSpeed, vec3, 96) F(duration, f32, 108)
#define Q_EV_FLAGS_LightChange(G)

// The node index ends the payload at byte 18 and the minimum size is exactly that: minimum sizes
// are not rounded up to a multiple of four.
#define Q_EV_FIELDS_OnOff(F) F(value, u32, 12) F(node, i16, 16)
#define Q_EV_FLAGS_OnOff(G)

// Same offsets as Rotate, but the flags are one byte here and four there, so each must be read
// through its own namespace.
#define Q_EV_FIELDS_Move(F) F(flags, u8, 12) F(position, vec3, 16) F(target, i16, 28) F(reference, i16, 30)
#define Q_EV_FLAGS_Move(G) G(relative, 0x1)

#define Q_EV_FIELDS_Scale(F) F(scale, vec3, 12) F(node, i16, 24)
#define Q_EV_FLAGS_Scale(G)

// The masks are separate bits and can be combined; addReference and addReferenceWorld have no
// counterpart in Move, although relative has the same value in both.
#define Q_EV_FIELDS_Rotate(F) F(flags, u32, 12) F(angles, vec3, 16) F(target, i16, 28) F(reference, i16, 30)
#define Q_EV_FLAGS_Rotate(G) G(relative, 0x1) G(addReference, 0x2) G(addReferenceWorld, 0x4)

// The field at 248 is the duration with the flag fixedDuration, the airborne
// timer without it.
#define Q_EV_FIELDS_Motion(F)                                                                                    \
  F(flags, u32, 12) F(node, i16, 16) F(gravity, f32, 24) F(opacityRate, f32, 28) F(headingLow, f32, 32)         \
  F(headingHigh, f32, 36) F(elevationLow, f32, 40) F(elevationHigh, f32, 44) F(speedLow, f32, 48)               \
  F(speedHigh, f32, 52) F(accelLow, f32, 56) F(accelHigh, f32, 60) F(startVelocity, vec3, 64)                   \
  F(startAccel, vec3, 76) F(velocity, vec3, 88) F(accel, vec3, 100) F(launchDirection, vec3, 112)               \
  F(tumbleStart, f32, 124) F(tumbleRate, f32, 128) F(tumble, f32, 132) F(startSpin, vec3, 136)                   \
  F(spinAccel, vec3, 148) F(spin, vec3, 160) F(startScaleRate, vec3, 172) F(scaleAccel, vec3, 184)               \
  F(scaleRate, vec3, 196) F(bounceSequence, name32, 208) F(bounceSequenceCache, i16, 240) F(bounceSound, i16, 242) \
  F(fullVolumeSpeed, f32, 244) F(duration, f32, 248) F(airborne, f32, 248)
// Test fixedDuration before touching offset 248, because duration and airborne are two names for
// the same four bytes and a write to one overwrites the other. Mask 0x10 has no name.
#define Q_EV_FLAGS_Motion(G)                                                                                  \
  G(bounce, 0x1) G(addStartVelocity, 0x2) G(startVelocity, 0x4) G(randomLaunch, 0x8) G(spin, 0x20)           \
  G(tumblePath, 0x40) G(tumbleLaunch, 0x80) G(grow, 0x100) G(fade, 0x200) G(fixedDuration, 0x400)             \
  G(wakeAtBounce, 0x800) G(bounceSound, 0x1000) G(localGravity, 0x2000) G(noGround, 0x4000)

// The vector channels are laid out as three whole vectors, start, end and rate, and so cannot use
// the ramp kind, which is three single floats. Translate, for instance, lies at 32, 44 and 56.
#define Q_EV_FIELDS_Interpolate(F)                                                                             \
  F(flags, u8, 12) F(node, i32, 16) F(opacityStart, f32, 20) F(opacityEnd, f32, 24) F(opacityRate, f32, 28)   \
  F(translateStart, vec3, 32) F(translateEnd, vec3, 44) F(translateRate, vec3, 56) F(rotateStart, vec3, 68)    \
  F(rotateEnd, vec3, 80) F(rotateRate, vec3, 92) F(scaleStart, vec3, 104) F(scaleEnd, vec3, 116)               \
  F(scaleRate, vec3, 128) F(duration, f32, 140)
#define Q_EV_FLAGS_Interpolate(G) G(translate, 0x1) G(rotate, 0x2) G(scale, 0x4) G(opacity, 0x8)

// The keys follow the payload back to back (qEvKey).
#define Q_EV_FIELDS_KeyTrack(F) F(node, i32, 12) F(keyTime, f32, 20) F(key, i32, 24) F(keyCount, i32, 28)
// The event itself has no flags: which channels are present is stated by each key in its own
// channels word.
#define Q_EV_FLAGS_KeyTrack(G)

// The name override is legal for a variable, since C++ gives that word a special meaning only
// after a member function's declarator.
#define Q_EV_FIELDS_Opacity(F) F(override, i16, 12) F(setValue, i16, 14) F(opacity, f32, 16) F(node, i16, 20)
#define Q_EV_FLAGS_Opacity(G)

#define Q_EV_FIELDS_OpacityChange(F)                                                                        \
  F(node, i32, 12) F(startSwitch, i16, 16) F(endSwitch, i16, 18) F(startOpacity, f32, 20) F(endOpacity, f32, 24) \
  F(rate, f32, 28) F(duration, f32, 32)
#define Q_EV_FLAGS_OpacityChange(G)

// One layout serves both addChild and deleteChild, so a change here alters both types.
#define Q_EV_FIELDS_Child(F) F(parent, i16, 12) F(child, i16, 14)
#define Q_EV_FLAGS_Child(G)

#define Q_EV_FIELDS_TextureFrame(F) F(flags, u8, 12) F(node, i16, 16) F(frame, i16, 18)
#define Q_EV_FLAGS_TextureFrame(G) G(set, 0x1)

// Each end has its start, end and rate followed by a fourth float, from at 60 and to at 76. That
// makes 16 bytes per end, so these are not ramps, which hold 12.
#define Q_EV_FIELDS_Stretch(F)                                                                                     \
  F(flags, u32, 12) F(node, i16, 16) F(nodeA, i16, 18) F(nodeB, i16, 20) F(offsetA, vec3, 24) F(offsetB, vec3, 36) \
  F(fromStart, f32, 48) F(fromEnd, f32, 52) F(fromRate, f32, 56) F(from, f32, 60) F(toStart, f32, 64)              \
  F(toEnd, f32, 68) F(toRate, f32, 72) F(to, f32, 76) F(duration, f32, 80) F(lengthLimit, f32, 84)
// The flags of end b are those of end a shifted left by five bits: aThroughNode 0x1 becomes
// bThroughNode 0x20, and aAttachOffset 0x10 becomes bSecondOffset 0x200.
#define Q_EV_FLAGS_Stretch(G)                                                                                  \
  G(aThroughNode, 0x1) G(aThroughAttach, 0x2) G(aFreeze, 0x4) G(aOwnOffset, 0x8) G(aAttachOffset, 0x10)       \
  G(bThroughNode, 0x20) G(bThroughSecond, 0x40) G(bFreeze, 0x80) G(bOwnOffset, 0x100) G(bSecondOffset, 0x200) \
  G(fromValue, 0x400) G(fromGrows, 0x800) G(toValue, 0x1000) G(toGrows, 0x2000) G(untilLength, 0x8000)

// The anim name starts at 16 because the flags come first; in ChainedAnim and AnimOp it starts at
// 12. The cache is also narrower than AnimOp's, 16 bits against 32.
#define Q_EV_FIELDS_AttachedAnim(F)                                                                          \
  F(flags, u32, 12) F(anim, name32, 16) F(cache, i16, 48) F(slot, i16, 50) F(firstNode, i16, 52)            \
  F(secondNode, i16, 54) F(firstOffset, vec3, 56) F(secondOffset, vec3, 68)
// The flags for the second node repeat the first six shifted left by six bits, so attachFirst 0x1
// pairs with attachSecond 0x40 and firstStartOffset 0x20 with secondStartOffset 0x800.
#define Q_EV_FLAGS_AttachedAnim(G)                                                                     \
  G(attachFirst, 0x1) G(throughFirst, 0x2) G(attachStart, 0x4) G(throughStart, 0x8)                   \
  G(firstOwnOffset, 0x10) G(firstStartOffset, 0x20) G(attachSecond, 0x40) G(throughSecond, 0x80)      \
  G(attachStartSecond, 0x100) G(throughStartSecond, 0x200) G(secondOwnOffset, 0x400) G(secondStartOffset, 0x800)

#define Q_EV_FIELDS_CameraSet(F)                                                                         \
  F(flags, u8, 12) F(camera, i32, 16) F(nearClip, f32, 20) F(farClip, f32, 24) F(lod, f32, 28)          \
  F(fovX, f32, 32) F(fovY, f32, 36) F(zoomX, f32, 40) F(zoomY, f32, 44)
// Shared by CameraSet and CameraChange, whose values follow the order of the bits. Bit n belongs
// to the float at 20 + 4n in the first and to the ramp at 20 + 12n in the second: zoomX is bit 5,
// so it lies at 40 and at 80.
#define Q_EV_FLAGS_Camera(G) \
  G(nearClip, 0x1) G(farClip, 0x2) G(lod, 0x4) G(fovX, 0x8) G(fovY, 0x10) G(zoomX, 0x20) G(zoomY, 0x40)

// The seven ramps in the order of the flags.
#define Q_EV_FIELDS_CameraChange(F)                                                                          \
  F(flags, u8, 12) F(camera, i32, 16) F(nearClip, ramp, 20) F(farClip, ramp, 32) F(lod, ramp, 44)           \
  F(fovX, ramp, 56) F(fovY, ramp, 68) F(zoomX, ramp, 80) F(zoomY, ramp, 92) F(duration, f32, 104)

// Used by both wakeSequence and endSequence. The name fills bytes 12 to 43, which puts the cache
// at 44.
#define Q_EV_FIELDS_Sequence(F) F(sequence, name32, 12) F(cache, i32, 44)
#define Q_EV_FLAGS_Sequence(G)

// The flags are 16 bits wide and share a four-byte group with root, so reading them as 32 bits
// would take in the cache and slot that follow.
#define Q_EV_FIELDS_ChainedAnim(F)                                                                           \
  F(anim, name32, 12) F(root, i16, 44) F(flags, u16, 46) F(cache, i16, 48) F(slot, i16, 50)                 \
  F(placeNode, i16, 52) F(offset, vec3, 56) F(rotation, vec3, 68)
#define Q_EV_FLAGS_ChainedAnim(G) G(place, 0x1) G(placeRotation, 0x4) G(attach, 0x8) G(wait, 0x10)

#define Q_EV_FIELDS_AnimOp(F) F(anim, name32, 12) F(cache, i32, 44)
#define Q_EV_FLAGS_AnimOp(G)

// The named fields begin at 44; bytes 12 to 43 belong to the event but have no name in the table.
#define Q_EV_FIELDS_Fog(F)                                                                                 \
  F(flags, u8, 44) F(state, i32, 48) F(colour, vec3, 52) F(altitude1, f32, 64) F(altitude2, f32, 68)      \
  F(range1, f32, 72) F(range2, f32, 76)
// The flags altitude and range each cover a pair of floats, so both values of a pair have to be
// filled in when its flag is set.
#define Q_EV_FLAGS_Fog(G) G(state, 0x1) G(colour, 0x2) G(altitude, 0x4) G(range, 0x8)

// The limit at 16 is a count or a time, by the flags.
#define Q_EV_FIELDS_Loop(F) F(flags, u32, 12) F(countLimit, i16, 16) F(timeLimit, f32, 16)
// These decide how the limit is read: two bytes as a count or four as a time. The minimum size of
// 20 leaves room for the wider one.
#define Q_EV_FLAGS_Loop(G) G(count, 0x1) G(time, 0x2)

// The threshold is a float, or an integer for the effects level.
#define Q_EV_FIELDS_If(F) F(flags, u32, 12) F(node, i32, 16) F(threshold, f32, 20) F(level, i32, 20)
// Like If but without a node. The threshold stays at 20, so code that reads only the flags and the
// threshold finds them at the same place in both.
#define Q_EV_FIELDS_ElseIf(F) F(flags, u32, 12) F(threshold, f32, 20) F(level, i32, 20)
// With effectsLevel the value at 20 is to be read as the integer level; its bits read as a float
// would give an unrelated number.
#define Q_EV_FLAGS_Condition(G) \
  G(random, 0x1) G(distance, 0x2) G(effectsLevel, 0x4) G(skyFromViewer, 0x8) G(skyFromNode, 0x10)

#define Q_EV_FIELDS_Callback(F) F(value, u32, 12)
#define Q_EV_FLAGS_Callback(G)

// Four ramps back to back from 12, each 12 bytes long, put the duration at 60 and the end at 64.
#define Q_EV_FIELDS_ScreenTint(F) \
  F(red, ramp, 12) F(green, ramp, 24) F(blue, ramp, 36) F(strength, ramp, 48) F(duration, f32, 60)
#define Q_EV_FLAGS_ScreenTint(G)

// With 16-bit flags the node index fits at 14, and the offset vector can follow at 16 with no gap.
#define Q_EV_FIELDS_ScreenRect(F)                                                                             \
  F(flags, u16, 12) F(node, i16, 14) F(offset, vec3, 16) F(x, ramp, 28) F(y, ramp, 40) F(nearSize, f32, 52)  \
  F(farSize, f32, 56) F(size, ramp, 60) F(second, ramp, 72) F(third, ramp, 84) F(fourth, ramp, 96)           \
  F(duration, f32, 108)
#define Q_EV_FLAGS_ScreenRect(G) G(rampPosition, 0x1) G(projected, 0x2) G(viewerSizes, 0x8)

#define Q_EV_FIELDS_Message(F) F(message, i32, 12)
#define Q_EV_FLAGS_Message(G)

// The weapon name has ten bytes, not 32, so it ends at 22, where the 16-bit node index follows
// directly and brings the offset vector to 24.
#define Q_EV_FIELDS_Detonate(F) F(weapon, name10, 12) F(node, i16, 22) F(offset, vec3, 24)
#define Q_EV_FLAGS_Detonate(G)

// For types that consist of the header alone: else, endIf, idle and spare, with a minimum size of
// 12.
#define Q_EV_FIELDS_None(F)
#define Q_EV_FLAGS_None(G)

// Every type: T(number, C++ name, name in the text source, field list, flag list, minimum size).
#define Q_ANIM_EVENT_TYPES(T)                                         \
  T(1, sound, "sound", Sound, Sound, 28)                              \
  T(2, soundNode, "soundNode", SoundNode, SoundNode, 72)              \
  T(3, effect, "effect", Effect, Effect, 28)                          \
  T(4, light, "light", Light, Light, 124)                             \
  T(5, lightChange, "lightChange", LightChange, LightChange, 112)     \
  T(6, onOff, "onOff", OnOff, OnOff, 18)                              \
  T(7, move, "move", Move, Move, 32)                                  \
  T(8, scale, "scale", Scale, Scale, 26)                              \
  T(9, rotate, "rotate", Rotate, Rotate, 32)                          \
  T(10, motion, "motion", Motion, Motion, 252)                        \
  T(11, interpolate, "interpolate", Interpolate, Interpolate, 144)    \
  T(12, keyTrack, "keyTrack", KeyTrack, KeyTrack, 32)                 \
  T(13, opacity, "opacity", Opacity, Opacity, 22)                     \
  T(14, opacityChange, "opacityChange", OpacityChange, OpacityChange, 36)\
  T(15, addChild, "addChild", Child, Child, 16)                       \
  T(16, deleteChild, "deleteChild", Child, Child, 16)                 \
  T(17, textureFrame, "textureFrame", TextureFrame, TextureFrame, 20) \
  T(18, stretch, "stretch", Stretch, Stretch, 88)                     \
  T(19, attachedAnim, "attachedAnim", AttachedAnim, AttachedAnim, 80) \
  T(20, cameraSet, "cameraSet", CameraSet, Camera, 48)                \
  T(21, cameraChange, "cameraChange", CameraChange, Camera, 108)      \
  T(22, wakeSequence, "wakeSequence", Sequence, Sequence, 48)         \
  T(23, endSequence, "endSequence", Sequence, Sequence, 48)           \
  T(24, chainedAnim, "chainedAnim", ChainedAnim, ChainedAnim, 80)     \
  T(25, stopAnim, "stopAnim", AnimOp, AnimOp, 48)                     \
  T(26, activateAnim, "activateAnim", AnimOp, AnimOp, 48)             \
  T(27, deactivateAnim, "deactivateAnim", AnimOp, AnimOp, 48)         \
  T(28, fog, "fog", Fog, Fog, 80)                                     \
  T(30, loop, "loop", Loop, Loop, 20)                                 \
  T(31, ifTest, "if", If, Condition, 24)                              \
  T(32, elseBranch, "else", None, None, 12)                           \
  T(33, elseIfTest, "elseIf", ElseIf, Condition, 24)                  \
  T(34, endIf, "endIf", None, None, 12)                               \
  T(35, callback, "callback", Callback, Callback, 16)                 \
  T(36, screenTint, "screenTint", ScreenTint, ScreenTint, 64)         \
  T(37, screenRect, "screenRect", ScreenRect, ScreenRect, 112)        \
  T(38, message, "message", Message, Message, 16)                     \
  T(39, idle, "idle", None, None, 12)                                 \
  T(40, spare, "spare", None, None, 12)                               \
  T(41, detonate, "detonate", Detonate, Detonate, 36)

// ---------------------------------------------------------------------------
// The fields and flags as C++ names: qEv::Interpolate::duration,
// qEv::Interpolate::Flag::rotate, qEvType::interpolate.

#define Q_EV_DECLARE_FIELD(name, kind, offset) inline constexpr qEvField<qEvKind_##kind> name{offset};
// Masks are 32 bits wide whatever the width of the flags field. Testing a narrow field widens it
// first, but a combined mask stored back must fit the field.
#define Q_EV_DECLARE_FLAG(name, mask) inline constexpr uint32_t name = mask;
// The namespace is named after the field list, while the flag list is passed separately; that is
// how CameraSet and CameraChange, or If and ElseIf, share one set of flags.
#define Q_EV_DECLARE_PAYLOAD(Fields, Flags)                               \
  namespace Fields {                                                      \
  Q_EV_FIELDS_##Fields(Q_EV_DECLARE_FIELD)                                \
  namespace Flag { Q_EV_FLAGS_##Flags(Q_EV_DECLARE_FLAG) }                \
  }

namespace qEv {
// Header is no event type and is absent from the type table, but its fields start every event. A
// new field list needs a line here as well, or its names will not exist in C++; None has nothing
// to declare.
Q_EV_DECLARE_PAYLOAD(Header, Header)
Q_EV_DECLARE_PAYLOAD(Sound, Sound)
Q_EV_DECLARE_PAYLOAD(SoundNode, SoundNode)
Q_EV_DECLARE_PAYLOAD(Effect, Effect)
Q_EV_DECLARE_PAYLOAD(Light, Light)
Q_EV_DECLARE_PAYLOAD(LightChange, LightChange)
Q_EV_DECLARE_PAYLOAD(OnOff, OnOff)
Q_EV_DECLARE_PAYLOAD(Move, Move)
Q_EV_DECLARE_PAYLOAD(Scale, Scale)
Q_EV_DECLARE_PAYLOAD(Rotate, Rotate)
Q_EV_DECLARE_PAYLOAD(Motion, Motion)
Q_EV_DECLARE_PAYLOAD(Interpolate, Interpolate)
Q_EV_DECLARE_PAYLOAD(KeyTrack, KeyTrack)
Q_EV_DECLARE_PAYLOAD(Opacity, Opacity)
Q_EV_DECLARE_PAYLOAD(OpacityChange, OpacityChange)
Q_EV_DECLARE_PAYLOAD(Child, Child)
Q_EV_DECLARE_PAYLOAD(TextureFrame, TextureFrame)
Q_EV_DECLARE_PAYLOAD(Stretch, Stretch)
Q_EV_DECLARE_PAYLOAD(AttachedAnim, AttachedAnim)
Q_EV_DECLARE_PAYLOAD(CameraSet, Camera)
Q_EV_DECLARE_PAYLOAD(CameraChange, Camera)
Q_EV_DECLARE_PAYLOAD(Sequence, Sequence)
Q_EV_DECLARE_PAYLOAD(ChainedAnim, ChainedAnim)
Q_EV_DECLARE_PAYLOAD(AnimOp, AnimOp)
Q_EV_DECLARE_PAYLOAD(Fog, Fog)
Q_EV_DECLARE_PAYLOAD(Loop, Loop)
Q_EV_DECLARE_PAYLOAD(If, Condition)
Q_EV_DECLARE_PAYLOAD(ElseIf, Condition)
Q_EV_DECLARE_PAYLOAD(Callback, Callback)
Q_EV_DECLARE_PAYLOAD(ScreenTint, ScreenTint)
Q_EV_DECLARE_PAYLOAD(ScreenRect, ScreenRect)
Q_EV_DECLARE_PAYLOAD(Message, Message)
Q_EV_DECLARE_PAYLOAD(Detonate, Detonate)

// The timing byte of the header: the clock that the start time is read on.
enum Timing : uint8_t { animClock = 1, sequenceClock = 2, eventClock = 3 };

// A key of a key track: its channels, its time span on the event clock, then
// 28 bytes per channel in the order translate, rotate, scale: the base
// (three floats and 4 unused bytes, or a quaternion for rotate) and the rate
// (three floats; for rotate axis times angle per second).
namespace Key {
// Equal to the minimum size of keyTrack, so an event of exactly that size has no room for a key.
inline constexpr uint32_t kFirst = 32;   // the first key's offset in the event
// These three offsets count from the start of a key, so the accessors must be given a pointer to
// the key, not to the event.
inline constexpr qEvField<uint32_t> channels{0};
inline constexpr qEvField<float> start{4};
inline constexpr qEvField<float> end{8};
// A key takes kHeader plus kChannel for each channel it has. With translate and scale that is 12 +
// 2 * 28 = 68 bytes, so if it is the first key the second starts at 32 + 68 = 100. Keys differ in
// size and must be walked in order, not indexed.
inline constexpr uint32_t kHeader = 12, kChannel = 28;
// Base, baseW and rate count from the start of a channel's own 28-byte block, not from the key.
inline constexpr qEvField<qVec3> base{0};
// Meaningful for rotate only; in a translate or scale block these are the four unused bytes.
inline constexpr qEvField<float> baseW{12};   // the quaternion's w after its x, y, z
// Twelve bytes from 16 end the block at 28, which is kChannel.
inline constexpr qEvField<qVec3> rate{16};
// An absent channel takes no space, so a block's place depends on the lower bits. The rotate block
// starts at 12 in a key without translate and at 12 + 28 = 40 in a key with it.
enum Channel : uint32_t { translate = 0x1, rotate = 0x2, scale = 0x4 };
}  // namespace Key
}  // namespace qEv

#undef Q_EV_DECLARE_PAYLOAD
#undef Q_EV_DECLARE_FLAG
#undef Q_EV_DECLARE_FIELD

// Only the number and the C++ name are used. The C++ names differ from the text ones where those
// are keywords: "if" is ifTest and "else" is elseBranch.
#define Q_EV_DECLARE_TYPE(number, name, text, Fields, Flags, minSize) name = number,
namespace qEvType {
// One byte wide like the header's type field, and unscoped, so a value read from an event can be
// compared with these names or switched on without a cast.
enum : uint8_t { Q_ANIM_EVENT_TYPES(Q_EV_DECLARE_TYPE) };
}
#undef Q_EV_DECLARE_TYPE

// ---------------------------------------------------------------------------
// Reading and writing a field of an event in place.

inline uint8_t qEvGet(const uint8_t* e, qEvField<uint8_t> f) { return e[f.offset]; }
// The accessors do not check bounds: the event must reach at least to the field's offset plus its
// width. An event no shorter than its type's minimum size satisfies this for its named fields.
inline int16_t qEvGet(const uint8_t* e, qEvField<int16_t> f) {
  // The bytes are fetched as an unsigned value and the cast brings back the sign, so 0xFFFF is
  // returned as -1.
  return static_cast<int16_t>(qbytes::GetU16(e + f.offset));
}
inline uint16_t qEvGet(const uint8_t* e, qEvField<uint16_t> f) { return qbytes::GetU16(e + f.offset); }
inline uint32_t qEvGet(const uint8_t* e, qEvField<uint32_t> f) { return qbytes::GetU32(e + f.offset); }
inline int32_t qEvGet(const uint8_t* e, qEvField<int32_t> f) { return qbytes::GetI32(e + f.offset); }
inline float qEvGet(const uint8_t* e, qEvField<float> f) { return qbytes::GetF32(e + f.offset); }
// Built from three separate reads, not by casting the pointer, so the event needs no particular
// alignment and the layout of qVec3 in memory does not matter.
inline qVec3 qEvGet(const uint8_t* e, qEvField<qVec3> f) {
  const uint8_t* p = e + f.offset;
  return {qbytes::GetF32(p), qbytes::GetF32(p + 4), qbytes::GetF32(p + 8)};
}
inline qEvRamp qEvGet(const uint8_t* e, qEvField<qEvRamp> f) {
  const uint8_t* p = e + f.offset;
  return {qbytes::GetF32(p), qbytes::GetF32(p + 4), qbytes::GetF32(p + 8)};
}
// N comes from the field's type, so the same code reads the 32-byte and the ten-byte names.
template <size_t N>
std::string qEvGet(const uint8_t* e, qEvField<qEvName<N>> f) {
  const char* p = reinterpret_cast<const char*>(e + f.offset);
  // A name that fills the whole field has no terminating NUL; strnlen stops at N, so the next
  // field is not read as part of it.
  return std::string(p, strnlen(p, N));
}

// The field alone selects the overload and the value is converted to fit. An int of 300 written to
// a one-byte field is stored as 300 - 256 = 44, so callers have to check ranges first.
inline void qEvPut(uint8_t* e, qEvField<uint8_t> f, uint8_t v) { e[f.offset] = v; }
inline void qEvPut(uint8_t* e, qEvField<int16_t> f, int16_t v) {
  qbytes::PutU16(e + f.offset, static_cast<uint16_t>(v));
}
inline void qEvPut(uint8_t* e, qEvField<uint16_t> f, uint16_t v) { qbytes::PutU16(e + f.offset, v); }
inline void qEvPut(uint8_t* e, qEvField<uint32_t> f, uint32_t v) { qbytes::PutU32(e + f.offset, v); }
inline void qEvPut(uint8_t* e, qEvField<int32_t> f, int32_t v) { qbytes::PutI32(e + f.offset, v); }
inline void qEvPut(uint8_t* e, qEvField<float> f, float v) { qbytes::PutF32(e + f.offset, v); }
// Writes the components in the order in which the matching qEvGet reads them; the two must change
// together.
inline void qEvPut(uint8_t* e, qEvField<qVec3> f, const qVec3& v) {
  uint8_t* p = e + f.offset;
  qbytes::PutF32(p, v.x);
  qbytes::PutF32(p + 4, v.y);
  qbytes::PutF32(p + 8, v.z);
}
// The names have no qEvPut overload: these functions write numbers, vectors and ramps.
inline void qEvPut(uint8_t* e, qEvField<qEvRamp> f, const qEvRamp& v) {
  uint8_t* p = e + f.offset;
  qbytes::PutF32(p, v.start);
  qbytes::PutF32(p + 4, v.end);
  qbytes::PutF32(p + 8, v.rate);
}

// ---------------------------------------------------------------------------
// The table by name, for tools that write events from text.

struct qEvFieldInfo {
  const char* name;
  // Stands in for the C++ type, which a tool that looks fields up by name at run time does not
  // have; it tells how to parse and store the value.
  qEvKind kind;
  // Measured from the event's start as in qEvField. Two entries may have the same offset, like
  // duration and airborne in Motion.
  uint16_t offset;
};
struct qEvFlagInfo {
  const char* name;
  // To be combined into the field called "flags" of the same type, whose width varies between one,
  // two and four bytes.
  uint32_t mask;
};
struct qEvTypeInfo {
  uint8_t type;
  // The spelling of the text source, such as "if", not the C++ name ifTest.
  const char* name;
  // The smallest size that holds the fixed payload. A keyTrack event grows beyond it with its
  // keys.
  uint16_t minSize;
  const qEvFieldInfo* fields;
  // Zero is a valid count: types such as endIf have no payload fields. The same holds for
  // flagCount, for example with sound.
  size_t fieldCount;
  const qEvFlagInfo* flags;
  size_t flagCount;
};

// The type of that number or name; null for none (29 is no valid type).
const qEvTypeInfo* qEvTypeByNumber(int type);
// Expects the text source's spelling, so "else" finds type 32 and the C++ name "elseBranch" finds
// nothing.
const qEvTypeInfo* qEvTypeByName(const std::string& name);
// The bytes a value of the kind takes.
size_t qEvKindWidth(qEvKind kind);
