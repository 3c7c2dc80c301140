// libFuzzer target: arbitrary reader trees through the AI net, net type, node,
// index and placement readers. The first byte picks the reader, the rest is the
// tree. Whatever a reader accepts must build a route whose edges, slots and
// destinations all lie inside its arrays.
#include <cstdint>
#include <cstdlib>

#include "ai_net.h"
#include "qReader.h"
#include "veh_world.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckRoute(const CCENet& net) {
  CAiRoute r;
  r.BuildFromNet(net, 1);
  const int vertexCount = static_cast<int>(r.vertices.size());
  Check(r.vertexEdges.size() <= 2 * r.edges.size());
  for (const CAiRouteEdge& e : r.edges) Check(e.start >= 0 && e.start <= e.end && e.end < vertexCount);
  for (int d : r.destinations) Check(d >= 0 && d < vertexCount);
  for (int v = 0; v < vertexCount; ++v) {
    Check(r.vertices[v].firstEdge + r.vertices[v].edgeCount <= static_cast<int>(r.vertexEdges.size()));
    for (const CAiRouteVertex::Toward& t : r.vertices[v].toward) Check(t.edgeSlot < r.vertices[v].edgeCount);
    const int slot = r.ChooseEdge(v, -1);
    Check(slot < r.vertices[v].edgeCount);
    if (slot >= 0) Check(r.ChooseEdge(v, r.EdgeAt(v, slot)) < r.vertices[v].edgeCount);
  }
  r.NearestVertex({0.0f, 0.0f, 0.0f});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  qRdrNode* root = qRdrParse(data + 1, size - 1, "fuzz.qrd");
  if (!root) return 0;
  const qRdrNode* list = qRdrListAt(root, 1);
  switch (data[0] % 5) {
    case 0: {
      CCENet net;
      if (net.Read(list, "fuzz.qrd")) CheckRoute(net);
      break;
    }
    case 1: {
      CCENetType t;
      if (t.Read(list, "fuzz.qrd"))
        for (const CCENetEdge& e : t.edges) Check(e.start <= e.end && e.end < static_cast<int>(t.vertices.size()));
      break;
    }
    case 2: {
      CCENode n;
      n.Read(list, "fuzz.qrd");
      break;
    }
    case 3: {
      CCEIndex<CCENet> index;
      if (CCEIndexRead(list, "fuzz.qrd", &index)) Check(2 * index.entries.size() + 1 <= static_cast<size_t>(qRdrListLen(list)));
      break;
    }
    default:
      for (int k = 1; k <= qRdrListLen(root); ++k) {
        CCEVeh r;
        if (CCEVehRead(qRdrListAt(root, k), &r)) Check(r.netCount >= 0 && r.netCount <= 4);
      }
  }
  qRdrFree(root);
  return 0;
}
