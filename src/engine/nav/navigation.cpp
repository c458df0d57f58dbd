/*
 * Builds a tiled navigation mesh from the physics world's static triangles with Recast, answers
 * path queries on it and moves agents over it with Detour's crowd. New settings or a loaded scene
 * only mark the mesh dirty; the next query or frame hook builds it. Agents note their wishes in
 * flags, and afterFrame passes these to the crowd, steps it once and copies positions and path
 * state back. A rebuild throws away the crowd with its indices, so agents are taken off first and
 * placed again later, with their destinations still wanted.
 */
#include "engine/nav/navigation.h"

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/physics/physics_world.h"
#include "engine/reflection.h"
#include "engine/scene_builder.h"
#include "engine/world.h"

namespace kostka {

namespace {

// The flag that build gives to walkable polygons and that the query filter asks for.
constexpr unsigned short kWalkable = 1;
// Bounds both the polygons and the corners of one search, and with them the arrays on the stack.
constexpr int kMaxPathPolys = 256;
// How far a destination may drift from where its path was planned to before it is planned again.
constexpr float kRetargetReach = 1.0f;
// Obstacle avoidance settings of the crowd: Detour's defaults, and the cheaper search of
// agents far from the focus and out of view.
constexpr unsigned char kFullAvoidance = 0;
constexpr unsigned char kCheapAvoidance = 1;

// Recast's objects must go back through their own free functions. Held this way, they are released
// on every early exit from a tile in build.
template <class T>
struct Freer;
template <>
struct Freer<rcHeightfield> {
  void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
template <>
struct Freer<rcCompactHeightfield> {
  void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
template <>
struct Freer<rcContourSet> {
  void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
};
template <>
struct Freer<rcPolyMesh> {
  void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
};
template <>
struct Freer<rcPolyMeshDetail> {
  void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Freer<T>>;

void set3(float* out, Vec3 v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
Vec3 get3(const float* v) {
  return {v[0], v[1], v[2]};
}

}  // namespace

// A point of the mesh found for a destination.
struct NavHit {
  float asked[3];
  // 0 when no polygon was within reach; near may be used only when this is set.
  dtPolyRef ref = 0;
  float near[3];
};

// Holds what belongs to one build of the mesh. The recent lookups live here because their polygon
// references mean nothing on another mesh.
struct NavData {
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtCrowd* crowd = nullptr;
  dtQueryFilter filter;
  // The last destinations looked up on the mesh: agents after the same quarry ask for the same
  // place, frame after frame.
  static constexpr int kRecent = 4;
  NavHit recent[kRecent];
  int recentCount = 0;
  int recentNext = 0;
  // The crowd and the query point into the mesh, so they go first. Detour's free functions accept
  // null, which a build that gave up half way relies on.
  ~NavData() {
    dtFreeCrowd(crowd);
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
  }
};

NavWorld::NavWorld(World& world) : world_(world) {}

NavWorld::~NavWorld() {
  for (NavAgent* a : agents_) {
    a->remainingDistance();  // worked out while the crowd is still there
    // An agent can outlive this world; without the pointer its destructor does not call back into
    // it.
    a->index_ = -1;
    a->nav_ = nullptr;
  }
}

// Only marks the mesh, so several changes in a row cost one build.
void NavWorld::setSettings(const NavSettings& s) {
  settings_ = s;
  dirty_ = true;
}

void NavWorld::sceneLoaded() {
  dirty_ = true;
}

// Built here the first time: the scene's started() hooks have run, so levels switched on at
// start-up are part of it.
void NavWorld::beforeFrame(float) {
  ensureMesh();
}

void NavWorld::ensureMesh() {
  // The building_ flag keeps a query made during a build from starting another.
  if (dirty_ && !building_) build();
}

bool NavWorld::hasMesh() {
  ensureMesh();
  return nav_ && nav_->mesh;
}

void NavWorld::rebuild() {
  dirty_ = true;
  ensureMesh();
}

// Sorts the triangles into tiles, takes each tile through Recast, then sets up the query and the
// crowd. The result reaches nav_ only at the end, so after an early return there is no mesh and
// queries answer false. A tile that fails at some step is left out and the others go on.
void NavWorld::build() {
  building_ = true;
  // Cleared at the start, so a build that fails is not repeated every frame but waits for the next
  // change.
  dirty_ = false;
  // Must come before the reset, as unplace takes the agents out of the old crowd.
  for (NavAgent* a : agents_) unplace(*a);
  nav_.reset();

  PhysicsWorld* phys = findPhysics(world_);
  if (!phys) {
    log::once(log::Level::Error, "navigation needs a physics world: call installPhysics(world)");
    building_ = false;
    return;
  }
  std::vector<Vec3> tris;
  phys->staticTriangles(tris);
  if (tris.empty()) {
    building_ = false;
    return;
  }
  const NavSettings& s = settings_;
  Vec3 lo = tris[0], hi = tris[0];
  for (Vec3 v : tris)
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
  // The lower bounds keep a setting of zero from being divided by further down.
  const float cs = std::max(0.05f, s.cellSize), ch = std::max(0.02f, s.cellHeight);
  const int tileCells = std::max(16, s.tileCells);
  const float tileWorld = float(tileCells) * cs;
  // 64 cells of 0.25 make a tile 16 wide, so a level 100 wide takes 7 tiles. A level with no
  // extent still gets one.
  const int tw = std::max(1, int(std::ceil((hi.x - lo.x) / tileWorld)));
  const int th = std::max(1, int(std::ceil((hi.z - lo.z) / tileWorld)));

  // Tile and polygon numbers share 22 bits, which leaves 10 of a 32-bit reference for Detour's
  // salt. 49 tiles need 6 bits, so there is room for 64 tiles with 65536 polygons each.
  int tileBits = 1;
  while ((1 << tileBits) < tw * th && tileBits < 22) ++tileBits;
  // At most 16384 tiles, so that each keeps room for 256 polygons.
  if (tileBits > 14) tileBits = 14;
  dtNavMeshParams params{};
  set3(params.orig, lo);
  params.tileWidth = tileWorld;
  params.tileHeight = tileWorld;
  params.maxTiles = 1 << tileBits;
  params.maxPolys = 1 << (22 - tileBits);

  auto data = std::make_unique<NavData>();
  data->mesh = dtAllocNavMesh();
  if (!data->mesh || dtStatusFailed(data->mesh->init(&params))) {
    log::error("navigation: cannot make a mesh for {} by {} tiles", tw, th);
    building_ = false;
    return;
  }

  rcConfig cfg{};
  cfg.cs = cs;
  cfg.ch = ch;
  cfg.walkableSlopeAngle = s.maxSlope;
  // Height and radius are rounded up and climb down, so cells never promise an agent more than it
  // can do: with cells of 0.2, a radius of 0.5 becomes 3 cells and a climb of 0.5 becomes 2.
  cfg.walkableHeight = int(std::ceil(s.agentHeight / ch));
  cfg.walkableClimb = int(std::floor(s.maxClimb / ch));
  cfg.walkableRadius = int(std::ceil(s.agentRadius / cs));
  cfg.maxEdgeLen = int(12 / cs);
  cfg.maxSimplificationError = 1.3f;
  // Areas are counted in cells: regions under 64 cells are dropped, and those under 400 are merged
  // with a neighbour where possible.
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  cfg.maxVertsPerPoly = 6;
  cfg.tileSize = tileCells;
  // Each tile also sees a strip of its neighbours, so that erosion and regions at its edge come
  // out right. A radius of 3 cells gives a border of 6, and a tile of 64 cells is then built 76
  // wide.
  cfg.borderSize = cfg.walkableRadius + 3;
  cfg.width = cfg.tileSize + cfg.borderSize * 2;
  cfg.height = cfg.tileSize + cfg.borderSize * 2;
  cfg.detailSampleDist = cs * 6;
  cfg.detailSampleMaxError = ch;

  // Triangles by tile (each with the border around it).
  const float border = float(cfg.borderSize) * cs;
  std::vector<std::vector<int>> byTile(size_t(tw * th));
  size_t ntris = tris.size() / 3;
  for (size_t t = 0; t < ntris; ++t) {
    Vec3 a = tris[t * 3], b = tris[t * 3 + 1], c = tris[t * 3 + 2];
    // The box is widened by the border, so a triangle near an edge goes to both tiles: with tiles
    // 16 wide and a border of 1.5, one from 15 to 15.5 covers 13.5 to 17 and lands in tiles 0 and
    // 1.
    float minx = std::min({a.x, b.x, c.x}) - border, maxx = std::max({a.x, b.x, c.x}) + border;
    float minz = std::min({a.z, b.z, c.z}) - border, maxz = std::max({a.z, b.z, c.z}) + border;
    int x0 = std::clamp(int(std::floor((minx - lo.x) / tileWorld)), 0, tw - 1);
    int x1 = std::clamp(int(std::floor((maxx - lo.x) / tileWorld)), 0, tw - 1);
    int z0 = std::clamp(int(std::floor((minz - lo.z) / tileWorld)), 0, th - 1);
    int z1 = std::clamp(int(std::floor((maxz - lo.z) / tileWorld)), 0, th - 1);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) byTile[size_t(z * tw + x)].push_back(int(t));
  }
  std::vector<float> verts(tris.size() * 3);
  for (size_t i = 0; i < tris.size(); ++i) set3(&verts[i * 3], tris[i]);

  rcContext ctx(false);
  std::vector<int> idx;
  std::vector<unsigned char> areas;
  for (int tz = 0; tz < th; ++tz) {
    for (int tx = 0; tx < tw; ++tx) {
      const auto& list = byTile[size_t(tz * tw + tx)];
      if (list.empty()) continue;
      cfg.bmin[0] = lo.x + float(tx) * tileWorld - border;
      // One unit to spare below, and one above, gives even flat ground a volume to be rasterized
      // in.
      cfg.bmin[1] = lo.y - 1;
      cfg.bmin[2] = lo.z + float(tz) * tileWorld - border;
      cfg.bmax[0] = lo.x + float(tx + 1) * tileWorld + border;
      cfg.bmax[1] = hi.y + 1;
      cfg.bmax[2] = lo.z + float(tz + 1) * tileWorld + border;
      idx.clear();
      // Vertices are not shared between triangles, so triangle 5 is simply vertices 15, 16 and 17.
      for (int t : list) idx.insert(idx.end(), {t * 3, t * 3 + 1, t * 3 + 2});
      int nt = int(list.size());
      // The next step only marks triangles that are flat enough; the others keep this 0 and count
      // as not walkable.
      areas.assign(size_t(nt), 0);

      Owned<rcHeightfield> hf(rcAllocHeightfield());
      if (!hf || !rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs,
                                      cfg.ch))
        continue;
      rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), int(tris.size()),
                              idx.data(), nt, areas.data());
      if (!rcRasterizeTriangles(&ctx, verts.data(), int(tris.size()), idx.data(), areas.data(), nt,
                                *hf, cfg.walkableClimb))
        continue;
      // Low steps within the climb height are made walkable first; then spans beside a drop and
      // those with too little headroom are ruled out.
      rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
      rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
      rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);
      Owned<rcCompactHeightfield> chf(rcAllocCompactHeightfield());
      if (!chf ||
          !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf))
        continue;
      // No later step reads the solid field, so its memory is given back before the next ones are
      // allocated.
      hf.reset();
      // Takes the agent's radius off the walkable area, so that a path may run along the very edge
      // of the mesh.
      if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) continue;
      // The regions below are grown from these distances, so this has to come first.
      if (!rcBuildDistanceField(&ctx, *chf)) continue;
      if (!rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea))
        continue;
      Owned<rcContourSet> cset(rcAllocContourSet());
      if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
        continue;
      // Nothing to stand on in this tile, for example only walls.
      if (cset->nconts == 0) continue;
      Owned<rcPolyMesh> pmesh(rcAllocPolyMesh());
      if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) continue;
      Owned<rcPolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
      if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist,
                                           cfg.detailSampleMaxError, *dmesh))
        continue;
      if (pmesh->npolys == 0) continue;
      // Polygons without the flag would be turned down by the query filter and never be part of a
      // path.
      for (int i = 0; i < pmesh->npolys; ++i)
        pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkable : 0;

      dtNavMeshCreateParams p{};
      p.verts = pmesh->verts;
      p.vertCount = pmesh->nverts;
      p.polys = pmesh->polys;
      p.polyAreas = pmesh->areas;
      p.polyFlags = pmesh->flags;
      p.polyCount = pmesh->npolys;
      p.nvp = pmesh->nvp;
      p.detailMeshes = dmesh->meshes;
      p.detailVerts = dmesh->verts;
      p.detailVertsCount = dmesh->nverts;
      p.detailTris = dmesh->tris;
      p.detailTriCount = dmesh->ntris;
      // Detour takes these three in world units, whereas cfg holds them in cells.
      p.walkableHeight = s.agentHeight;
      p.walkableRadius = s.agentRadius;
      p.walkableClimb = s.maxClimb;
      // Detour numbers tiles on a flat grid, so the tile's z goes into its y.
      p.tileX = tx;
      p.tileY = tz;
      p.tileLayer = 0;
      std::memcpy(p.bmin, pmesh->bmin, sizeof(p.bmin));
      std::memcpy(p.bmax, pmesh->bmax, sizeof(p.bmax));
      p.cs = cfg.cs;
      p.ch = cfg.ch;
      p.buildBvTree = true;
      unsigned char* tileData = nullptr;
      int tileSize = 0;
      if (!dtCreateNavMeshData(&p, &tileData, &tileSize)) continue;
      // Once added, the data belongs to the mesh, which frees it; only after a failure is it still
      // ours to free.
      if (dtStatusFailed(data->mesh->addTile(tileData, tileSize, DT_TILE_FREE_DATA, 0, nullptr)))
        dtFree(tileData);
    }
  }

  data->query = dtAllocNavMeshQuery();
  data->crowd = dtAllocCrowd();
  // The crowd's second argument is the largest radius it will serve. The limit that place and
  // afterFrame hand to paramsOf has to match it.
  if (!data->query || dtStatusFailed(data->query->init(data->mesh, 4096)) || !data->crowd ||
      !data->crowd->init(std::max(1, s.maxAgents), std::max(2.0f, s.agentRadius * 2), data->mesh)) {
    log::error("navigation: cannot set up path queries");
    building_ = false;
    return;
  }
  // The same filter serves direct queries and slot 0 of the crowd, the one paramsOf selects, so
  // both agree on what is walkable.
  data->filter.setIncludeFlags(kWalkable);
  data->filter.setExcludeFlags(0);
  *data->crowd->getEditableFilter(0) = data->filter;
  // Starts as a copy of the full settings, so the two differ only in how finely velocities are
  // sampled.
  dtObstacleAvoidanceParams cheap = *data->crowd->getObstacleAvoidanceParams(kFullAvoidance);
  cheap.adaptiveDivs = 5;
  cheap.adaptiveDepth = 2;
  data->crowd->setObstacleAvoidanceParams(kCheapAvoidance, &cheap);
  nav_ = std::move(data);
  building_ = false;
}

// The reach is half the side of a box, not a radius, and upwards it is at least the agent's
// height. On failure `out` is left as it was.
bool NavWorld::nearestPoint(Vec3 p, Vec3& out, float reach) {
  ensureMesh();
  if (!nav_) return false;
  float pos[3], ext[3] = {reach, std::max(reach, settings_.agentHeight), reach}, near[3];
  set3(pos, p);
  dtPolyRef ref = 0;
  if (dtStatusFailed(nav_->query->findNearestPoly(pos, ext, &nav_->filter, &ref, near)) || !ref)
    return false;
  out = get3(near);
  return true;
}

bool NavWorld::findPath(Vec3 from, Vec3 to, std::vector<Vec3>& corners) {
  corners.clear();
  ensureMesh();
  if (!nav_) return false;
  float a[3], b[3], ext[3] = {2, settings_.agentHeight, 2}, na[3], nb[3];
  set3(a, from);
  set3(b, to);
  dtPolyRef ra = 0, rb = 0;
  nav_->query->findNearestPoly(a, ext, &nav_->filter, &ra, na);
  nav_->query->findNearestPoly(b, ext, &nav_->filter, &rb, nb);
  if (!ra || !rb) return false;
  dtPolyRef path[kMaxPathPolys];
  int n = 0;
  // When the goal cannot be reached, Detour returns the way to the closest polygon it found. A
  // result of true therefore does not promise that the last corner is at `to`.
  nav_->query->findPath(ra, rb, na, nb, &nav_->filter, path, &n, kMaxPathPolys);
  if (n == 0) return false;
  float straight[kMaxPathPolys * 3];
  int ns = 0;
  nav_->query->findStraightPath(na, nb, path, n, straight, nullptr, nullptr, &ns, kMaxPathPolys);
  for (int i = 0; i < ns; ++i) corners.push_back(get3(&straight[i * 3]));
  return ns > 0;
}

// ---------------------------------------------------------------- agents

void NavWorld::addAgent(NavAgent& a) {
  // An agent listed twice would be handled twice in each frame.
  if (std::find(agents_.begin(), agents_.end(), &a) == agents_.end()) agents_.push_back(&a);
}

void NavWorld::removeAgent(NavAgent& a) {
  unplace(a);
  agents_.erase(std::remove(agents_.begin(), agents_.end(), &a), agents_.end());
}

namespace {

// A reduced agent avoids the others with the cheaper search.
dtCrowdAgentParams paramsOf(const NavAgent& a, float maxRadius, bool halted, bool reduced = false) {
  dtCrowdAgentParams p{};
  p.radius = clamp(a.radius, 0.05f, maxRadius);
  p.height = std::max(0.1f, a.height);
  p.maxAcceleration = std::max(0.0f, a.acceleration);
  // A halted agent keeps its target and path and merely has no speed, so it can go on without a
  // new search.
  p.maxSpeed = halted ? 0.0f : std::max(0.0f, a.speed);
  // A radius of 0.5 looks for neighbours within 6 units and for shortcuts within 15.
  p.collisionQueryRange = p.radius * 12;
  p.pathOptimizationRange = p.radius * 30;
  p.separationWeight = 2;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
  // Without these two, its neighbours do not make a standing agent steer about.
  if (!halted) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
  p.obstacleAvoidanceType = reduced ? kCheapAvoidance : kFullAvoidance;
  p.queryFilterType = 0;
  return p;
}

}  // namespace

// Puts an agent on the mesh point nearest to it and into the crowd; one already there is left
// alone. It fails when no mesh is within reach or the crowd is full.
bool NavWorld::place(NavAgent& a) {
  if (a.index_ >= 0) return true;
  ensureMesh();
  if (!nav_) return false;
  // The object stands baseOffset above the mesh, so the offset is taken off for the search and
  // added again to the point found.
  Vec3 at = a.transform().position() - Vec3{0, a.baseOffset, 0};
  float pos[3], near[3];
  float reach = std::max(1.0f, a.radius * 2);
  float ext[3] = {reach, std::max(2.0f, a.height), reach};
  set3(pos, at);
  dtPolyRef ref = 0;
  nav_->query->findNearestPoly(pos, ext, &nav_->filter, &ref, near);
  if (!ref) {
    // Noted so that afterFrame does not search again until the transform has changed.
    a.failedAt_ = a.transform().version();
    if (!a.warned_) {
      // One warning until the agent has been placed again, however often it is tried.
      a.warned_ = true;
      log::warning("NavAgent on '{}': not on the navigation mesh at ({}, {}, {}); it has no path",
                   objectPath(a.gameObject()), at.x, at.y, at.z);
    }
    return false;
  }
  dtCrowdAgentParams p = paramsOf(a, std::max(2.0f, settings_.agentRadius * 2), a.stopped_);
  int index = nav_->crowd->addAgent(near, &p);
  if (index < 0) {
    log::once(
        log::Level::Error,
        fmt::format("navigation: more than {} agents; the rest stand still", settings_.maxAgents));
    return false;
  }
  a.index_ = index;
  a.warned_ = false;
  a.transform().setPosition(get3(near) + Vec3{0, a.baseOffset, 0});
  // Read after our own move, which afterFrame would otherwise take for one made by the game.
  a.version_ = a.transform().version();
  // The crowd knows nothing of an earlier destination, so after a rebuild or a move it has to be
  // sent again.
  if (a.wantsPath_) a.requestDirty_ = true;
  return true;
}

// Keeps wantsPath_ and requested_, from which place takes up the journey again.
void NavWorld::unplace(NavAgent& a) {
  if (a.index_ >= 0 && nav_ && nav_->crowd) nav_->crowd->removeAgent(a.index_);
  a.index_ = -1;
  a.hasPath_ = false;
  a.pending_ = false;
  a.remaining_ = 0;
  a.remainingStale_ = false;
  a.velocity_ = {};
}

// The nearest point of the mesh within the crowd's reach of p, as an agent's destination.
void NavWorld::nearestForAgents(Vec3 p, NavHit& out) {
  set3(out.asked, p);
  // Compared bit by bit, so only exactly the same point matches. Points with no mesh near them are
  // remembered as well.
  for (int i = 0; i < nav_->recentCount; ++i) {
    const NavHit& h = nav_->recent[i];
    if (std::memcmp(h.asked, out.asked, sizeof(out.asked)) == 0) {
      out = h;
      return;
    }
  }
  out.ref = 0;
  nav_->query->findNearestPoly(out.asked, nav_->crowd->getQueryExtents(), &nav_->filter, &out.ref,
                               out.near);
  // A ring of four: the fifth new point replaces the first.
  nav_->recent[nav_->recentNext] = out;
  nav_->recentNext = (nav_->recentNext + 1) % NavData::kRecent;
  nav_->recentCount = std::min(nav_->recentCount + 1, NavData::kRecent);
}

// A destination that has moved only a little from a path already found: the end of the path
// follows it over the mesh, with no new search. False when a new path is needed.
bool NavWorld::moveTarget(NavAgent& a, const NavHit& to) {
  dtCrowdAgent* ag = nav_->crowd->getEditableAgent(a.index_);
  // Only a finished path that reaches its goal can be adjusted; one that is partial or still being
  // planned needs a proper request.
  if (!ag || ag->targetState != DT_CROWDAGENT_TARGET_VALID || ag->partial || !ag->targetRef)
    return false;
  dtPathCorridor& c = ag->corridor;
  if (c.getPathCount() == 0 || c.getLastPoly() != ag->targetRef) return false;
  if (to.ref == ag->targetRef && std::memcmp(to.near, ag->targetPos, sizeof(to.near)) == 0)
    return true;
  // Drifted far from where the path was planned to, it is planned again: the end dragged along
  // behind a moving target need not be the shortest way any more. The reach differs a little
  // from agent to agent so that a crowd after one target does not plan all in the same frame.
  const float reach = kRetargetReach * (1 + float(a.index_ % 4) / 4);
  const float dx = to.near[0] - a.planned_.x, dz = to.near[2] - a.planned_.z;
  if (dx * dx + dz * dz > reach * reach) return false;
  if (!c.moveTargetPosition(to.near, nav_->query, &nav_->filter)) return false;
  const float* end = c.getTarget();
  if (c.getLastPoly() != to.ref || std::fabs(end[0] - to.near[0]) > 1e-4f ||
      std::fabs(end[2] - to.near[2]) > 1e-4f)
    return false;  // blocked on the way: a new path is asked for, which replaces this one
  // The end was slid along the mesh, so its height can be a little off. Writing the exact point
  // lets the comparison above succeed next time. The polygons are copied out first because
  // setCorridor writes into the corridor's own array.
  if (std::memcmp(end, to.near, sizeof(to.near)) != 0) {
    dtPolyRef path[kMaxPathPolys];
    const int n = std::min(c.getPathCount(), kMaxPathPolys);
    std::memcpy(path, c.getPath(), sizeof(dtPolyRef) * size_t(n));
    c.setCorridor(to.near, path, n);
  }
  ag->targetRef = to.ref;
  std::memcpy(ag->targetPos, to.near, sizeof(to.near));
  return true;
}

// Tries the cheap shift of the path's end first and asks for a new search only when that is
// refused.
void NavWorld::sendRequest(NavAgent& a) {
  a.requestDirty_ = false;
  if (a.index_ < 0 || !nav_) return;
  NavHit to;
  nearestForAgents(a.requested_, to);
  if (to.ref && moveTarget(a, to)) {
    a.pending_ = true;
    return;
  }
  if (!to.ref || !nav_->crowd->requestMoveTarget(a.index_, to.ref, to.near)) {
    // With no mesh near the destination the agent loses its old path too, rather than walking on
    // to a place no longer wanted.
    nav_->crowd->resetMoveTarget(a.index_);
    a.hasPath_ = false;
    a.pending_ = false;
    a.remaining_ = 0;
    a.remainingStale_ = false;
    return;
  }
  // Set only for a full request, as moveTarget measures the drift from here.
  a.planned_ = get3(to.near);
  a.pending_ = true;
}

// Adds up the straight pieces between corners: from (0,0,0) over (3,0,0) to (3,0,4) is 7. The
// agent must have a place in the crowd.
float NavWorld::pathLength(const NavAgent& a) const {
  const dtCrowdAgent* ag = nav_->crowd->getAgent(a.index_);
  const dtPathCorridor& c = ag->corridor;
  if (c.getPathCount() == 0) return 0;
  float straight[kMaxPathPolys * 3];
  int ns = 0;
  nav_->query->findStraightPath(ag->npos, c.getTarget(), c.getPath(), c.getPathCount(), straight,
                                nullptr, nullptr, &ns, kMaxPathPolys);
  float len = 0;
  Vec3 prev = get3(ag->npos);
  for (int i = 0; i < ns; ++i) {
    Vec3 p = get3(&straight[i * 3]);
    len += distance(prev, p);
    prev = p;
  }
  // A partial path (the full one still being worked out) counts the rest as a straight line.
  len += distance(get3(c.getTarget()), get3(ag->targetPos));
  return len;
}

void NavWorld::readBack(NavAgent& a, float dt) {
  const dtCrowdAgent* ag = nav_->crowd->getAgent(a.index_);
  Vec3 p = get3(ag->npos);
  Transform& t = a.transform();
  a.velocity_ = get3(ag->vel);
  Vec3 flat{a.velocity_.x, 0, a.velocity_.z};
  // Height is left out so that slopes do not tilt the agent, and below a speed of 0.01 the
  // direction means too little to turn by.
  if (a.updateRotation && flat.sqrMagnitude() > 1e-4f) {
    Quat want = Quat::lookRotation(flat);
    // Turns by no more than one frame's share: an angularSpeed of 120 over 0.02 s allows 2.4.
    t.setPositionAndRotation(p + Vec3{0, a.baseOffset, 0},
                             Quat::rotateTowards(t.rotation(), want, a.angularSpeed * dt));
  } else {
    t.setPosition(p + Vec3{0, a.baseOffset, 0});
  }
  a.version_ = t.version();
  switch (ag->targetState) {
    case DT_CROWDAGENT_TARGET_VALID:
      a.pending_ = false;
      a.hasPath_ = true;
      // Measuring a path takes a query, so it is only marked here and done when remainingDistance
      // is asked.
      a.remainingStale_ = true;
      break;
    case DT_CROWDAGENT_TARGET_REQUESTING:
    case DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE:
    case DT_CROWDAGENT_TARGET_WAITING_FOR_PATH:
      a.pending_ = true;
      // While a new path is worked out, an agent that had one goes on reporting a distance instead
      // of infinity.
      if (ag->corridor.getPathCount() > 0 && a.hasPath_) a.remainingStale_ = true;
      break;
    default:
      a.pending_ = false;
      a.hasPath_ = false;
      a.remaining_ = 0;
      a.remainingStale_ = false;
      break;
  }
}

// The view function is called once a frame, and the test it returns is then used for the agents of
// that frame.
void NavWorld::setDetailFocus(GameObject* focus, std::function<SeenTest()> view) {
  focus_ = focus;
  view_ = std::move(view);
}

bool NavWorld::reducedDetail(const NavAgent& a, Vec3 focus, const SeenTest& seen) const {
  // An infinite range means full detail at any distance.
  if (!std::isfinite(a.detailRange)) return false;
  const float* p = nav_->crowd->getAgent(a.index_)->npos;
  const Vec3 at = get3(p);
  if ((at - focus).sqrMagnitude() <= a.detailRange * a.detailRange) return false;
  // The sphere is centred on the middle of the body: a height of 2 and a radius of 0.5 give a
  // sphere of 1.5. Without a test, distance alone decides.
  return !seen || !seen(at + Vec3{0, a.baseOffset + a.height / 2, 0}, a.radius + a.height / 2);
}

// Places agents and passes on their settings and requests, then steps the crowd, then reads the
// results back. The order matters: a request needs an index, and the step should see this frame's
// wishes.
void NavWorld::afterFrame(float dt) {
  ensureMesh();
  if (!nav_ || agents_.empty()) return;
  const float maxRadius = std::max(2.0f, settings_.agentRadius * 2);
  reduced_ = 0;
  const GameObject* focus = levelOfDetail_ ? focus_.get() : nullptr;
  const Vec3 focusAt = focus ? focus->transform().position() : Vec3{};
  SeenTest seen;
  if (focus && view_) seen = view_();
  for (NavAgent* a : agents_) {
    if (a->index_ < 0) {
      // Off the mesh: tried again once it has been moved.
      if (a->transform().version() != a->failedAt_) place(*a);
      if (a->index_ < 0) continue;
    } else if (a->transform().version() != a->version_) {
      // Moved by the game: it goes on from there.
      bool wanted = a->wantsPath_;
      // Leaves the crowd and enters again at the new position, since the crowd would otherwise
      // pull the object back to its own.
      unplace(*a);
      a->wantsPath_ = wanted;
      if (!place(*a)) continue;
    }
    // Tested anew each frame, so an agent that has stopped sets off again when its target moves
    // out of stoppingDistance.
    bool arrived = a->hasPath_ && !a->pending_ && a->stoppingDistance > 0 &&
                   a->remainingDistance() <= a->stoppingDistance;
    const bool reduced = focus && reducedDetail(*a, focusAt, seen);
    reduced_ += reduced ? 1 : 0;
    dtCrowdAgentParams p = paramsOf(*a, maxRadius, a->stopped_ || arrived, reduced);
    nav_->crowd->updateAgentParameters(a->index_, &p);
    if (a->requestDirty_) sendRequest(*a);
  }
  nav_->crowd->update(dt, nullptr);
  for (NavAgent* a : agents_)
    if (a->index_ >= 0) readBack(*a, dt);
}

// ---------------------------------------------------------------- the agent component

NavAgent::~NavAgent() {
  if (nav_) nav_->removeAgent(*this);
}

// Only registers the agent; it gets its place on the mesh in the next afterFrame, or earlier
// through setDestination or warp.
void NavAgent::activated() {
  nav_ = findNavigation(world());
  if (!nav_) {
    log::once(log::Level::Error,
              "navigation agents need navigation: call installNavigation(world) at start-up");
    return;
  }
  nav_->addAgent(*this);
}

void NavAgent::deactivated() {
  if (nav_) nav_->removeAgent(*this);
  // The wish ends here, so an agent switched on again stands still until it is given a new
  // destination.
  wantsPath_ = false;
  requestDirty_ = false;
}

// True means that the request was taken, not that a path exists: the search starts in the next
// afterFrame.
bool NavAgent::setDestination(Vec3 target) {
  if (!nav_ || !isActiveAndEnabled()) return false;
  if (index_ < 0 && !nav_->place(*this)) return false;
  destination_ = target;
  // A target within 0.0001 units of the last one changes nothing while a path is there or on its
  // way, so calling this every frame is cheap.
  if (wantsPath_ && (hasPath_ || pending_) && (target - requested_).sqrMagnitude() < 1e-8f)
    return true;
  wantsPath_ = true;
  requested_ = target;
  requestDirty_ = true;
  // Set at once, so that remainingDistance gives infinity before the first path is found, and not
  // a 0 that looks like arrival.
  pending_ = true;
  return true;
}

float NavAgent::remainingDistance() const {
  if (pending_ && !hasPath_) return std::numeric_limits<float>::infinity();
  if (remainingStale_) {
    // Cleared before measuring, so further calls in the same frame return the stored value.
    remainingStale_ = false;
    if (nav_ && index_ >= 0 && nav_->nav_) remaining_ = nav_->pathLength(*this);
  }
  return remaining_;
}

// Drops the destination as well. When no mesh is near it returns false, yet the object stays at
// the new position.
bool NavAgent::warp(Vec3 position) {
  if (!nav_ || !isActiveAndEnabled()) return false;
  nav_->unplace(*this);
  wantsPath_ = false;
  requestDirty_ = false;
  transform().setPosition(position);
  failedAt_ = 0;
  return nav_->place(*this);
}

void NavAgent::resetPath() {
  wantsPath_ = false;
  requestDirty_ = false;
  hasPath_ = false;
  pending_ = false;
  remaining_ = 0;
  remainingStale_ = false;
  // Ends the journey in the crowd too, or readBack would set the path flags again; the agent keeps
  // its place there.
  if (nav_ && index_ >= 0 && nav_->nav_) nav_->nav_->crowd->resetMoveTarget(index_);
}

// Only settings and calls are registered, not state such as index_, which holds for one crowd
// only.
KOSTKA_REGISTER(NavAgent) {
  t.field("speed", &NavAgent::speed);
  t.field("angularSpeed", &NavAgent::angularSpeed);
  t.field("acceleration", &NavAgent::acceleration);
  t.field("stoppingDistance", &NavAgent::stoppingDistance);
  t.field("radius", &NavAgent::radius);
  t.field("height", &NavAgent::height);
  t.field("baseOffset", &NavAgent::baseOffset);
  t.field("updateRotation", &NavAgent::updateRotation);
  t.field("detailRange", &NavAgent::detailRange);
  t.method("setDestination", &NavAgent::setDestination);
  t.method("resetPath", &NavAgent::resetPath);
  t.method("warp", &NavAgent::warp);
}

// ---------------------------------------------------------------- installing

NavWorld* findNavigation(World& world) {
  return world.system<NavWorld>();
}

// A second call returns the system already there, with its mesh and agents.
NavWorld& installNavigation(World& world) {
  if (NavWorld* n = findNavigation(world)) return *n;
  return world.addSystem(std::make_unique<NavWorld>(world));
}

// For callers that need a reference in any case; findNavigation is the one that can tell them
// there is none.
NavWorld& navigation(World& world) {
  if (NavWorld* n = findNavigation(world)) return *n;
  log::once(log::Level::Error, "no navigation: call installNavigation(world) at start-up");
  return world.standIn<NavWorld>();
}

}  // namespace kostka
