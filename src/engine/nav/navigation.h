#pragma once
// Navigation on Recast/Detour: a navigation mesh built from the scene's static colliders (no
// body, no trigger) and agents that walk it in a Detour crowd, steering round each other.
//
// Install it once per World, after installPhysics:
//   installPhysics(world);
//   installNavigation(world);
// The mesh is built before the first frame of each scene (after the objects' started()
// hooks), or at once when an agent needs it earlier; rebuild() builds it again, for example
// after the level has changed.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/object_ref.h"
#include "engine/system.h"

namespace kostka {

class World;
class GameObject;
class NavAgent;
struct NavData;
struct NavHit;

struct NavSettings {
  float agentRadius = 0.5f;  // walls keep this far from the mesh's edge
  float agentHeight = 2.0f;  // the clearance an agent needs
  float maxClimb = 0.4f;     // highest step walked up
  float maxSlope = 45.0f;    // steepest walkable slope, degrees
  float cellSize = 0.3f;     // horizontal resolution of the mesh
  float cellHeight = 0.1f;   // vertical resolution
  int tileCells = 64;        // tile width in cells
  int maxAgents = 512;
};

class NavWorld : public System {
 public:
  explicit NavWorld(World& world);
  ~NavWorld() override;
  NavWorld(const NavWorld&) = delete;
  NavWorld& operator=(const NavWorld&) = delete;

  World& world() const { return world_; }
  const NavSettings& settings() const { return settings_; }
  // Takes effect when the mesh is next built.
  void setSettings(const NavSettings& s);
  // Builds the mesh now from the static colliders; agents find their place on it again.
  void rebuild();
  // The mesh is built again before it is next used.
  void markDirty() { dirty_ = true; }
  bool hasMesh();

  // The nearest point of the mesh within `reach` units; false when there is none.
  bool nearestPoint(Vec3 p, Vec3& out, float reach = 2.0f);
  // The corners of the shortest path over the mesh, start and end included; false when either
  // end is off the mesh. A path to an unreachable place ends as near to it as it can.
  bool findPath(Vec3 from, Vec3 to, std::vector<Vec3>& corners);

  // Level of detail. An agent further from the focus than its detailRange and out of view
  // steers round the others with a cheaper search (fewer, coarser samples of velocity); the
  // rest keep Detour's default search. `view` is asked once a frame for the test of what is in view
  // (an empty test: nothing is). Without a focus every agent keeps full detail.
  using SeenTest = std::function<bool(Vec3 centre, float radius)>;
  void setDetailFocus(GameObject* focus, std::function<SeenTest()> view);
  // Off: every agent keeps full detail (for comparing the two).
  void setLevelOfDetail(bool on) { levelOfDetail_ = on; }
  // Agents that steered with less detail in the last frame.
  int reducedAgents() const { return reduced_; }

  void beforeFrame(float dt) override;
  void afterFrame(float dt) override;
  void sceneLoaded() override;

 private:
  friend class NavAgent;
  void ensureMesh();
  void build();
  bool place(NavAgent& a);
  void unplace(NavAgent& a);
  void addAgent(NavAgent& a);
  void removeAgent(NavAgent& a);
  void sendRequest(NavAgent& a);
  bool moveTarget(NavAgent& a, const NavHit& to);
  void nearestForAgents(Vec3 p, NavHit& out);
  void readBack(NavAgent& a, float dt);
  float pathLength(const NavAgent& a) const;
  bool reducedDetail(const NavAgent& a, Vec3 focus, const SeenTest& seen) const;

  World& world_;
  NavSettings settings_;
  std::unique_ptr<NavData> nav_;
  std::vector<NavAgent*> agents_;
  bool dirty_ = true;
  bool building_ = false;
  Ref<GameObject> focus_;
  std::function<SeenTest()> view_;
  bool levelOfDetail_ = true;
  int reduced_ = 0;
};

// An agent: moves its object over the navigation mesh to a destination (y follows the mesh).
// Scene fields: "speed" (3.5), "angularSpeed" (120 degrees per second), "acceleration" (8),
// "stoppingDistance" (0), "radius" (0.5), "height" (2), "baseOffset" (0: the object's pivot
// above the mesh), "updateRotation" (true: the object turns to face where it goes),
// "detailRange" (infinite: further than this from the navigation's focus and out of view, the
// agent may steer with less detail; see NavWorld::setDetailFocus).
class NavAgent : public Component {
 public:
  float speed = 3.5f;
  float angularSpeed = 120;
  float acceleration = 8;
  float stoppingDistance = 0;
  float radius = 0.5f;
  float height = 2;
  float baseOffset = 0;
  bool updateRotation = true;
  float detailRange = std::numeric_limits<float>::infinity();

  // Starts a path to `target` (its nearest point on the mesh); false when the agent is not on
  // the mesh or the target is nowhere near it.
  bool setDestination(Vec3 target);
  Vec3 destination() const { return destination_; }
  // Distance left along the path; 0 without a path, infinite while the first path is worked
  // out.
  float remainingDistance() const;
  bool hasPath() const { return hasPath_; }
  bool pathPending() const { return pending_; }
  Vec3 velocity() const { return velocity_; }
  bool isOnNavMesh() const { return index_ >= 0; }
  // Puts the agent somewhere else on the mesh at once, without a path.
  bool warp(Vec3 position);
  void resetPath();
  bool isStopped() const { return stopped_; }
  void setStopped(bool stopped) { stopped_ = stopped; }

  void activated() override;
  void deactivated() override;
  ~NavAgent() override;

 private:
  friend class NavWorld;
  NavWorld* nav_ = nullptr;
  int index_ = -1;  // in the crowd
  Vec3 destination_;
  Vec3 requested_;
  bool wantsPath_ = false;
  bool requestDirty_ = false;
  bool hasPath_ = false;
  bool pending_ = false;
  // The distance left is worked out when it is first asked for after the crowd has moved.
  mutable bool remainingStale_ = false;
  mutable float remaining_ = 0;
  Vec3 planned_;  // where the last path was planned to
  Vec3 velocity_;
  uint64_t version_ = 0;   // transform version after our own move
  uint64_t failedAt_ = 0;  // transform version of the last failed placement
  bool stopped_ = false;
  bool warned_ = false;
};

// Installs navigation in `world` (once; later calls return the same one).
NavWorld& installNavigation(World& world);
// The navigation of `world`; without installNavigation() this logs an error once and answers
// from an empty one that lives as long as `world`.
NavWorld& navigation(World& world);
NavWorld* findNavigation(World& world);

}  // namespace kostka
