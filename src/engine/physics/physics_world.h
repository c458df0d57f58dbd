#pragma once
// The physics world: a System on Bullet that steps bodies at the fixed physics step, keeps
// colliders in step with their transforms, delivers trigger and contact events and answers
// ray casts and overlap queries.
//
// Install it once per World, before the first scene loads:
//   World world;
//   installPhysics(world);
// Game code then uses physics(world) or the components' own methods.
//
// Transforms reach the physics world at the start of each physics step; call
// physics(world).syncTransforms() to have queries see a move made in this frame at once. Colliders
// that join the world (activated, enabled, created) take their place at once.
//
// Events, delivered in the physics step to the enabled components of both objects (and of the
// body's object when the collider sits on a child): triggerEntered/triggerLeft(Collider& other)
// once per overlap of a trigger with another collider, contactBegan/contactEnded(const
// Contact&) once per touch of two solid colliders, at least one on a dynamic body. A collider
// that leaves the world (disabled, deactivated, destroyed) ends its pairs without events.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/math.h"
#include "engine/object_ref.h"
#include "engine/physics/layer_mask.h"
#include "engine/system.h"

class btCollisionObject;
class btCollisionShape;
class btDiscreteDynamicsWorld;
class btTransform;

namespace kostka {

class World;
class GameObject;
class Transform;
class Collider;
class Body;
class CharacterCapsule;
class WheeledVehicle;
struct PhysicsInternals;

// A ray length without limit.
constexpr float kUnlimited = std::numeric_limits<float>::infinity();

// Whether queries see trigger colliders.
enum class Triggers { Hit, Ignore };

struct RayHit {
  Collider* collider = nullptr;
  GameObject* object = nullptr;  // the collider's own object
  Body* body = nullptr;          // the body the collider moves with, if any
  Vec3 point;
  Vec3 normal;  // of the surface hit, facing the ray's origin
  float distance = 0;
  Transform& transform() const;
};

struct Contact {
  Collider* collider = nullptr;     // the other collider
  Body* body = nullptr;             // the other collider's body; nullptr when it is static
  GameObject* object = nullptr;     // the other collider's object
  Collider* ownCollider = nullptr;  // the collider on this side
  Vec3 point;                       // where the two touch, in world space
  Vec3 normal;                      // pointing from the other collider towards this one
  Vec3 relativeVelocity;            // this side's velocity minus the other's
};

class PhysicsWorld : public System {
 public:
  explicit PhysicsWorld(World& world);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  World& world() const { return world_; }
  Vec3 gravity() const { return gravity_; }
  void setGravity(Vec3 g);

  // --- Queries. A ray starting inside a collider does not hit that collider.
  std::optional<RayHit> rayCast(Vec3 origin, Vec3 direction, float maxDistance = kUnlimited,
                                LayerMask mask = LayerMask::defaults(),
                                Triggers triggers = Triggers::Hit);
  // Every collider on the ray, nearest first.
  std::vector<RayHit> rayCastAll(Vec3 origin, Vec3 direction, float maxDistance = kUnlimited,
                                 LayerMask mask = LayerMask::defaults(),
                                 Triggers triggers = Triggers::Hit);
  // A ray that passes over one body's colliders (a vehicle's wheels) and over triggers.
  std::optional<RayHit> rayCastExcluding(Vec3 origin, Vec3 direction, float maxDistance,
                                         const Body& exclude,
                                         LayerMask mask = LayerMask::defaults());
  // Colliders overlapping a box (centre, half extents, rotation) or a sphere, in the order
  // they joined the world.
  std::vector<Collider*> overlapBox(Vec3 center, Vec3 halfExtents, Quat rotation = {},
                                    LayerMask mask = LayerMask::defaults(),
                                    Triggers triggers = Triggers::Hit);
  std::vector<Collider*> overlapSphere(Vec3 center, float radius,
                                       LayerMask mask = LayerMask::defaults(),
                                       Triggers triggers = Triggers::Hit);

  // --- Collision pairs
  // No collisions (nor contact events) between the two from now on. Colliders that move with
  // bodies stand for their whole body here.
  void ignoreCollision(Collider& a, Collider& b, bool ignore = true);
  bool collisionIgnored(const Collider& a, const Collider& b) const;

  // Brings every collider and body up to date with its transform now.
  void syncTransforms();

  // Triangles of every static solid collider (no body, no trigger), in world space: three
  // vertices per triangle. The navigation mesh is built from these.
  void staticTriangles(std::vector<Vec3>& out);

  size_t colliderCount() const { return colliders_.size(); }
  size_t bodyCount() const { return bodies_.size(); }
  // System hooks.
  void physicsStep(float dt) override;
  void sceneLoaded() override;

 private:
  friend class Collider;
  friend class Body;
  friend class CharacterCapsule;
  friend class WheeledVehicle;
  friend btDiscreteDynamicsWorld& bulletWorld(PhysicsWorld& w);
  struct Pair;
  struct Filter {
    uint32_t layers;
    bool hitTriggers;
    const Body* excludeBody = nullptr;
    const btCollisionObject* excludeObject = nullptr;
  };

  // Colliders: joining, leaving and moving.
  void addCollider(Collider& c);
  void removeCollider(Collider& c, bool keepPairs = false);
  void placeCollider(Collider& c);
  void unplace(Collider& c);
  void syncCollider(Collider& c);
  Body* nearestBody(Collider& c) const;
  void attachChild(Collider& c, Body& b);
  void detachChild(Collider& c);
  void makeOwnObject(Collider& c);
  // Takes a collider's own object out of Bullet's world or, for a static one, its broadphase.
  void removeObject(btCollisionObject& o);
  int groupOf(const Collider& c) const;
  const btCollisionObject* objectOf(const Collider& c) const;
  // Bodies.
  void addBody(Body& b);
  void removeBody(Body& b);
  void rebuildBody(Body& b);
  void syncBody(Body& b);
  void writeBack(Body& b);
  void addVehicle(WheeledVehicle& v);
  void removeVehicle(WheeledVehicle& v);

  // Queries.
  void castRay(Vec3 origin, Vec3 dir, float maxDistance, const Filter& f, bool all,
               std::vector<RayHit>& out);
  std::vector<Collider*> overlap(btCollisionShape& shape, const btTransform& pose, const Filter& f);
  bool passes(const Collider& c, const Filter& f) const;
  uint32_t resolve(LayerMask m) const { return m.bits(defaultLayers_); }

  // Events.
  void collectPairs();
  void deliver();
  void forgetPairs(Collider& c);
  void rebuildIgnored();
  // Overlaps of trigger spheres with other colliders, found in the step without Bullet's
  // manifolds; kept in each sphere's Collider::touches_.
  void findTriggerPairs();
  // Makes a trigger sphere's candidate list again; what it overlapped that is no longer a
  // candidate joins the pass's list of ended overlaps. `current`: the old list holds only
  // colliders still in the world, each with an answer that still holds (it was kept up to
  // date by applyChanges), so answers are carried over by a walk instead of a look-up.
  void listNear(Collider& sphere, bool current = false);
  // Adds to a trigger sphere's candidates every collider that can move, meets the sphere and
  // has come into the box its list covers since the list was made: then the list holds for as
  // far again as anything moves from now on (what never moved is where the list found it).
  void listWhatCameNear(Collider& sphere);
  // Sets a collider's own object's pose, keeping count of how far it moved.
  void moveObject(const Collider& c, const btTransform& pose);
  // Ends the overlaps of a trigger that `drop` picks, quietly.
  template <class Fn>
  static void dropTouches(Collider& trigger, Fn drop);
  struct TriggerPairs;

  World& world_;
  std::unique_ptr<PhysicsInternals> bt_;
  Vec3 gravity_{0, -9.81f, 0};
  uint32_t defaultLayers_ = 0xffffffffu;
  uint64_t nextColliderId_ = 1;
  std::vector<Collider*> colliders_;
  // Colliders whose transforms moved since they were last brought up to date: only these are
  // looked at, so that colliders that never move cost nothing per step.
  std::vector<Collider*> moved_;
  // Own objects that have moved at least once since they joined (Collider::moverSlot_): with
  // the bodies, all that can have come near a trigger sphere since its list was made.
  std::vector<Collider*> movers_;
  void forgetMover(const Collider& c);
  static void colliderMoved(void* collider);
  void forgetMove(Collider& c);
  // Trigger spheres, and former ones until their overlaps have ended: the trigger pass walks
  // these, not every collider.
  std::vector<Collider*> spheres_;
  std::vector<Body*> bodies_;
  // The objects with one of bodies_ on them, with how many and one of them: a collider's
  // search for its body asks only these.
  struct BodyObject {
    Body* body;
    int count;
  };
  std::unordered_map<const GameObject*, BodyObject> bodyObjects_;
  std::vector<WheeledVehicle*> vehicles_;
  std::vector<Pair> pairs_;  // contacts and trigger overlaps found by Bullet, sorted
  struct Event;
  std::vector<Event> events_;
  std::unique_ptr<TriggerPairs> triggers_;  // scratch of findTriggerPairs
  uint64_t nextMark_ = 0;                   // for Collider::mark_
  // Grows whenever a collider joins, leaves or changes shape or body, or ignored pairs change:
  // pair answers found before a collider's change no longer hold (Collider::changedEpoch_).
  uint64_t shapeEpoch_ = 1;
  uint64_t passEpoch_ = 0;   // the shape epoch at the last trigger pass
  bool stillMoved_ = false;  // a collider moved for the first time since the last pass
  // Grows when ignored pairs change or a body switches between kinematic and dynamic: every list
  // is made again. A collider that joins, leaves or changes only touches the lists near it:
  // those that left are taken out of every list at the next pass, those placed since join the
  // lists whose box they are in.
  uint64_t listEpoch_ = 1;
  std::vector<const Collider*> gone_;  // by address only: they may no longer exist
  std::vector<Collider*> placed_;
  void notePlaced(Collider& c);
  // Takes out of a trigger sphere's list what left since the last pass and adds what was
  // placed since within the box its list covers; ends its overlaps with those placed that are
  // no longer candidates.
  void applyChanges(Collider& sphere);
  // Its first half: takes out what left.
  void dropGone(Collider& sphere);
  struct SphereReach;  // who may join a list as it stands (trigger_spheres.cpp)
  // The sum over trigger passes of the most any collider moved in each, and the most an own
  // object moved since the last pass: how far anything may have come towards a trigger sphere.
  double motion_ = 0;
  double movedSincePass_ = 0;
  uint64_t pass_ = 0;  // trigger passes so far
  int rayDepth_ = 0;
  std::vector<std::pair<Ref<Collider>, Ref<Collider>>> ignored_;
  bool ignoredDirty_ = false;
  bool stepping_ = false;
};

// Installs the physics world in `world` (once; later calls return the same one).
PhysicsWorld& installPhysics(World& world);
// The physics world of `world`. Without installPhysics() this logs an error once and answers
// from an empty physics world that lives as long as `world`.
PhysicsWorld& physics(World& world);
// The physics world of `world`, or nullptr when none is installed.
PhysicsWorld* findPhysics(World& world);

}  // namespace kostka
