/*
 * Keeps a world in step with a room service: it builds and destroys replicated objects, passes
 * remote calls and streams both ways, and queues changes to the room's property table. The nested
 * listener receives the client's callbacks, does the network's own share of the work and tells the
 * subscribers. Creation, calls and streams all find their object through one map from view number
 * to view. The client is serviced before the frame, and streams are written and flushed after it.
 * In the property queue only the front update may be awaiting an answer.
 */
#include "bridge/network.h"

#include <fmt/format.h>

#include <map>

#include "bridge/network_view.h"
#include "bridge/remote_call.h"
#include "bridge/stream_description.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/reflection.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "platform/room/templates.h"

namespace kostka {
namespace {

constexpr double kStreamInterval = 0.1;  // ten ticks a second
constexpr double kStreamKeyframe = 1.0;  // unchanged values go out again this often
// Counts the repeats after the first send, so an update that keeps conflicting goes out 51 times
// at most.
constexpr int kMaxUpdateRetries = 50;
constexpr size_t kMaxSentCalls = 4096;
constexpr size_t kMaxRefusalsLogged =
    1024;  // a tool that never takes them does not grow us forever

}  // namespace

// Hands the room client's callbacks to the network and its subscribers.
class Network::Listener : public room::RoomListener {
 public:
  explicit Listener(Network& n) : n_(n) {}
  void connectedToMaster() override {
    n_.each([](auto& c) {
      if (c.connectedToMaster) c.connectedToMaster();
    });
  }
  void connectionFailed(const std::string& why) override {
    // Dropping comes before the callbacks, so objects and property updates that a subscriber
    // starts in answer to the event are not swept away with the old ones.
    n_.dropAll();
    n_.each([&](auto& c) {
      if (c.connectionFailed) c.connectionFailed(why);
    });
  }
  void disconnected(const std::string& why) override {
    n_.dropAll();
    n_.each([&](auto& c) {
      if (c.disconnected) c.disconnected(why);
    });
  }
  void joinedLobby() override {
    n_.each([](auto& c) {
      if (c.joinedLobby) c.joinedLobby();
    });
  }
  void roomListUpdated() override {
    n_.each([](auto& c) {
      if (c.roomListUpdated) c.roomListUpdated();
    });
  }
  void joinedRoom() override {
    // With nothing remembered as sent, the first tick in the room writes the stream of every view
    // that is ours, even where the values equal those sent earlier.
    n_.lastStream_.clear();
    n_.each([](auto& c) {
      if (c.joinedRoom) c.joinedRoom();
    });
  }
  void joinRoomFailed(room::JoinError e, const std::string& why) override {
    n_.each([&](auto& c) {
      if (c.joinRoomFailed) c.joinRoomFailed(e, why);
    });
  }
  void leftRoom() override {
    n_.dropAll();
    n_.each([](auto& c) {
      if (c.leftRoom) c.leftRoom();
    });
  }
  void playerEntered(const room::Player& p) override {
    n_.lastStream_.clear();  // the newcomer gets every stream at the next tick
    n_.each([&](auto& c) {
      if (c.playerEntered) c.playerEntered(p);
    });
  }
  void playerLeft(const room::Player& p) override {
    n_.each([&](auto& c) {
      if (c.playerLeft) c.playerLeft(p);
    });
  }
  void masterClientSwitched(const room::Player& p) override {
    n_.each([&](auto& c) {
      if (c.masterClientSwitched) c.masterClientSwitched(p);
    });
  }
  void roomPropertiesChanged(const net::Table& changed) override {
    // The service reports a change to its sender too; that echo is what tells us our own update
    // was accepted. The sender is read before any callback can use the client.
    const bool ours = n_.client_.roomPropertiesSender() == n_.client_.localPlayerNumber();
    n_.each([&](auto& c) {
      if (c.roomPropertiesChanged) c.roomPropertiesChanged(changed);
    });
    // Answered after the subscribers: an update queued from a callback finds the sent one still at
    // the front and waits its turn behind it.
    if (ours) n_.updateAnswered(true);
  }
  void playerPropertiesChanged(const room::Player& p, const net::Table& changed) override {
    n_.each([&](auto& c) {
      if (c.playerPropertiesChanged) c.playerPropertiesChanged(p, changed);
    });
  }
  void objectCreated(const room::View& v) override { n_.make(v); }
  void objectDestroyed(int32_t view) override {
    if (NetworkView* v = n_.findView(view)) n_.world_.destroy(v->gameObject());
  }
  void ownershipRequested(const room::View& v, const room::Player& requester) override {
    NetworkView* view = n_.findView(v.number);
    if (!view) return;
    n_.each([&](auto& c) {
      if (c.ownershipRequested) c.ownershipRequested(*view, requester);
    });
  }
  void remoteCall(int32_t view, const std::string& method, const net::Array& args,
                  const room::CallInfo& info) override {
    n_.remoteCall(view, method, args, info.sender);
  }
  void streamReceived(int32_t view, const net::Array& values, const room::CallInfo&) override {
    n_.streamReceived(view, values);
  }
  void requestFailed(const std::string& operation, const std::string&) override {
    // The other outcome of a property update: the queue either tries it again or drops it,
    // depending on its kind and its retries.
    if (operation == "setRoomProperties") n_.updateAnswered(false);
  }

 private:
  Network& n_;
};

Network::Network(World& world) : world_(world), listener_(std::make_unique<Listener>(*this)) {
  client_.setListener(listener_.get());
}

Network::~Network() {
  // Members die in reverse order, the listener before the client, so the client must let go of its
  // pointer first.
  client_.setListener(nullptr);
}

Network& Network::of(World& world) {
  if (Network* n = world.system<Network>()) return *n;
  return world.addSystem(std::make_unique<Network>(world));
}

void Network::subscribe(Component& component, NetworkCallbacks callbacks) {
  subscribers_.push_back({Ref<Component>(component), std::move(callbacks)});
}

template <class F>
void Network::each(F&& f) {
  // Subscriptions end here, lazily: one whose component has died stays in the list until the next
  // event.
  std::erase_if(subscribers_, [](const Subscriber& s) { return !s.component; });
  // A callback may subscribe others or destroy its own component.
  std::vector<Subscriber> now = subscribers_;
  // The loop walks the copy, so a subscription added by a callback first hears the next event. The
  // component is tested again because an earlier callback in this pass may have destroyed it.
  for (Subscriber& s : now)
    if (s.component) f(s.callbacks);
}

// ---- objects

int32_t Network::takePendingNumber() {
  // Reading clears the number, so when a template holds several views only the first one created
  // takes it.
  int32_t n = pendingNumber_;
  pendingNumber_ = 0;
  return n;
}

void Network::attach(NetworkView& view) {
  // Zero means the view has no number yet and cannot be found by one. A later view with the same
  // number replaces the earlier entry.
  if (view.viewNumber != 0) views_[view.viewNumber] = Ref<NetworkView>(view);
}

void Network::detach(NetworkView& view) {
  auto it = views_.find(view.viewNumber);
  // The entry goes only if it is dead or belongs to this view; another view may have registered
  // under the number since.
  if (it != views_.end() && (!it->second || it->second.get() == &view)) views_.erase(it);
  made_.erase(view.viewNumber);
  lastStream_.erase(view.viewNumber);
}

NetworkView* Network::findView(int32_t number) const {
  auto it = views_.find(number);
  return it == views_.end() ? nullptr : it->second.get();
}

NetworkView* Network::viewOf(GameObject& object) {
  return object.componentInParent<NetworkView>();
}

GameObject* Network::make(const room::View& v) {
  // Both a local create and the client's objectCreated callback can lead here for one view.
  // Whichever comes second gets the object already built.
  if (findView(v.number)) return &findView(v.number)->gameObject();
  // An empty list of wire templates sets no limit. Otherwise the name must be on it, and this
  // holds for objects created locally as well, since they pass through here too.
  if (!room::wireTemplates().empty() &&
      !room::findWireTemplate(room::wireTemplates(), v.templateName)) {
    log::once(log::Level::Warning,
              fmt::format("network: '{}' is no template for the wire; not built", v.templateName));
    return nullptr;
  }
  if (!world_.resources().hasTemplate(v.templateName)) {
    log::once(log::Level::Warning,
              fmt::format("network: no template '{}' for a replicated object", v.templateName));
    return nullptr;
  }
  // Set before instantiation so that the view can register under its final number while it is
  // being created.
  pendingNumber_ = v.number;
  GameObject* o = world_.instantiate(v.templateName, v.position, v.rotation);
  // Cleared even if no view took it; otherwise an unrelated view created later would claim this
  // number.
  pendingNumber_ = 0;
  if (!o) return nullptr;
  NetworkView* view = o->component<NetworkView>();
  if (!view) view = &o->add<NetworkView>();
  // Reached with a different number when the view on the root object did not take the pending one.
  // It is detached under the old number before the change, because detach looks entries up by the
  // current one.
  if (view->viewNumber != v.number) {
    detach(*view);
    view->viewNumber = v.number;
    attach(*view);
  }
  // Only objects recorded here are removed when the room is left; views that came with the scene
  // stay.
  made_.insert(v.number);
  return o;
}

GameObject* Network::instantiate(const std::string& templateName, Vec3 position, Quat rotation,
                                 uint8_t group) {
  if (!client_.inRoom() || !world_.resources().hasTemplate(templateName)) return nullptr;
  int32_t n = client_.createObject(templateName, position, rotation, group);
  // A number of 0 means the client created nothing. Otherwise the object is built from the
  // client's own record, the same way as one announced by another player.
  const room::View* v = n ? client_.findView(n) : nullptr;
  return v ? make(*v) : nullptr;
}

GameObject* Network::instantiateRoomObject(const std::string& templateName, Vec3 position,
                                           Quat rotation, uint8_t group) {
  if (!client_.inRoom() || !world_.resources().hasTemplate(templateName)) return nullptr;
  int32_t n = client_.createRoomObject(templateName, position, rotation, group);
  const room::View* v = n ? client_.findView(n) : nullptr;
  return v ? make(*v) : nullptr;
}

void Network::destroy(GameObject& object) {
  NetworkView* view = object.component<NetworkView>();
  // For a view the client knows, the room decides first: if it refuses, the local object stays, so
  // this world does not lose something the others still have. Anything else is destroyed only
  // here.
  if (view && view->viewNumber != 0 && client_.findView(view->viewNumber)) {
    if (!client_.destroyObject(view->viewNumber)) {
      log::once(log::Level::Warning,
                fmt::format("network: '{}' is not ours to destroy", object.name));
      return;
    }
  }
  world_.destroy(object);
}

void Network::dropAll() {
  // Walks a copy because destroying an object leads to detach, which erases from made_.
  for (int32_t n : std::vector<int32_t>(made_.begin(), made_.end()))
    if (NetworkView* v = findView(n)) world_.destroy(v->gameObject());
  made_.clear();
  lastStream_.clear();
  for (Update& u : updates_) u.sent = false;
  updates_.clear();
}

void Network::objectDestroyed(GameObject& object) {
  if (NetworkView* v = object.component<NetworkView>()) detach(*v);
}

// ---- remote calls

bool Network::call(NetworkView& view, const std::string& method, room::CallTarget target,
                   const net::Array& args) {
  if (view.viewNumber == 0 || !client_.call(view.viewNumber, method, target, args)) return false;
  // Recorded only once the client has taken the call. Past the limit calls still go out but are no
  // longer recorded until the list is taken.
  if (sent_.size() < kMaxSentCalls) sent_.push_back({view.viewNumber, method, args});
  return true;
}

bool Network::callPlayer(NetworkView& view, const std::string& method, int32_t playerNumber,
                         const net::Array& args) {
  if (view.viewNumber == 0 || !client_.callPlayer(view.viewNumber, method, playerNumber, args))
    return false;
  if (sent_.size() < kMaxSentCalls) sent_.push_back({view.viewNumber, method, args});
  return true;
}

void Network::remoteCall(int32_t number, const std::string& method, const net::Array& args,
                         int32_t sender) {
  NetworkView* view = findView(number);
  if (!view) return;  // gone here already
  auto refuse = [&](const std::string& why) {
    // Once per call and sender: a peer that keeps sending it does not flood the log, and one
    // that sends ever new names does not grow the record without end.
    if (refused_.size() < kMaxRefusalsLogged &&
        refused_.insert(fmt::format("{}\n{}", method, sender)).second)
      log::warning("network: refused the remote call '{}' from player {} on '{}': {}", method,
                   sender, view->gameObject().name, why);
  };
  const RemoteCallRow* row = remoteCallRow(method);
  if (!row) return refuse("it is not a remote call of this game");
  // The count is compared first, so the loop never indexes past the row. Kinds must then match
  // exactly, with no conversion between them.
  bool fits = row->args.size() == args.size();
  for (size_t i = 0; fits && i < args.size(); ++i) fits = args[i].kind() == row->args[i];
  if (!fits) return refuse("the arguments are not of the call's wire types");
  // The row judges the sender against the view's owner and the master client. The lookup passed
  // along lets it check views named in the arguments, with -1 for a view the client does not know.
  const std::string why =
      refusalOf(*row, sender, client_.ownerOf(number), client_.masterClientNumber(), args,
                [this](int32_t v) { return client_.findView(v) ? client_.ownerOf(v) : -1; });
  if (!why.empty()) return refuse(why);
  // Set just around the handler, which can ask callSender() who called; back at 0 afterwards, it
  // reads as no call in progress.
  callSender_ = sender;
  const bool handled = row->handle(view->gameObject(), args);
  callSender_ = 0;
  if (!handled) refuse("no component on that object handles it");
}

// ---- streams

void Network::streamReceived(int32_t number, const net::Array& values) {
  NetworkView* view = findView(number);
  // Our own views are written here, not followed, so a stream that arrives for one after ownership
  // came to us is ignored.
  if (!view || view->isMine()) return;
  if (!net::finite(values)) {  // a NaN position would spread through the physics
    log::once(log::Level::Warning,
              fmt::format("network: stream of '{}' with a value that is not finite; dropped",
                          view->gameObject().name));
    return;
  }
  // Values carry no names, only their order, so both sides must observe the same components in the
  // same order. With A holding a and optional x, and B holding b, the order is a, b, x; a writer
  // without x sends a, b and still fits.
  size_t pos = 0;
  // The required entries of every observed component, then the optional ones.
  for (bool optional : {false, true})
    for (const Ref<Component>& ref : view->observed) {
      Component* c = ref.get();
      const StreamDescription* d = c ? streamDescriptionOf(*c) : nullptr;
      if (!d) continue;
      for (const StreamEntry& e : d->entries) {
        if (e.optional != optional) continue;
        // A writer that does not know the optional values yet stops before them.
        if (optional && pos >= values.size()) return;
        if (pos >= values.size() || values[pos].kind() != e.kind) {
          // A fault of the writer: the rest of this tick means nothing.
          log::once(log::Level::Warning,
                    fmt::format("network: stream of '{}': '{}' is not a {}; the rest of the tick "
                                "is dropped",
                                view->gameObject().name, e.name, net::kindName(e.kind)));
          return;
        }
        // Each value is applied at once, so those read before a mismatch stay in effect when the
        // rest is dropped.
        e.read(*c, values[pos++]);
      }
    }
}

void Network::writeStreams() {
  const double now = world_.clock().time;
  if (now < nextStreamTick_) return;
  // Counted from now, not from the planned time, so a long frame causes no burst of late ticks:
  // one written at 5.03 puts the next at 5.13 or later.
  nextStreamTick_ = now + kStreamInterval;
  if (!client_.inRoom()) return;
  for (auto& [number, ref] : views_) {
    NetworkView* view = ref.get();
    if (!view || !view->isMine() || !client_.findView(number)) continue;
    net::Array values;
    // Must build the same order that streamReceived reads: required entries of all components,
    // then optional ones.
    for (bool optional : {false, true})
      for (const Ref<Component>& c : view->observed)
        if (c)
          if (const StreamDescription* d = streamDescriptionOf(*c))
            for (const StreamEntry& e : d->entries)
              if (e.optional == optional) values.push_back(e.write(*c));
    if (values.empty()) continue;
    Sent& last = lastStream_[number];
    // Unchanged values last sent at 5.0 are held back until a tick at 6.0 or later. A view with no
    // record has an empty list here, which differs from the values, so it is sent.
    if (values == last.values && now - last.at < kStreamKeyframe) continue;
    // Remembered only if the send succeeded; after a failure the next tick tries again.
    if (client_.sendStream(number, values)) last = {std::move(values), now};
  }
}

// ---- room properties

void Network::updateRoomProperties(std::function<bool(net::Table&)> change) {
  // After a conflict `change` runs again on a fresh copy, so it should work from the table it is
  // given and not count on running once.
  updates_.push_back({std::move(change)});
  sendNextUpdate();
}

void Network::setRoomProperties(const net::Table& changes) {
  Update u;
  u.change = [changes](net::Table& t) {
    t = changes;
    return true;
  };
  u.partial = true;
  updates_.push_back(std::move(u));
  sendNextUpdate();
}

void Network::sendNextUpdate() {
  // Updates that need no send or fail at once are removed and the next is tried; the loop ends as
  // soon as the front one is sent.
  while (!updates_.empty() && !updates_.front().sent) {
    if (!client_.inRoom()) {
      updates_.clear();
      return;
    }
    Update& u = updates_.front();
    const net::Table& current = client_.roomProperties();
    net::Table table = current;
    if (!u.change(table)) {
      updates_.erase(updates_.begin());
      continue;
    }
    // The table holds just the keys to set, so it goes out without expected values and cannot
    // conflict with another client's change.
    if (u.partial) {
      if (!client_.setRoomProperties(table)) {
        updates_.erase(updates_.begin());
        continue;
      }
      u.sent = true;
      continue;
    }
    // The change is sent as a difference with a guard. If {a:1, b:2} becomes {a:1, c:3}, changes
    // is {a:1, c:3, b:null} and expected is {a:1, b:2, c:null}.
    net::Table changes = table, expected = current;
    for (auto& [k, v] : current)
      if (!table.count(k)) changes[k] = net::Value();  // removed by the change
    for (auto& [k, v] : table)
      if (!current.count(k)) expected[k] = net::Value();  // must still be absent
    if (!client_.setRoomProperties(changes, &expected)) {
      updates_.erase(updates_.begin());
      continue;
    }
    u.sent = true;
  }
}

void Network::updateAnswered(bool accepted) {
  // An answer with nothing in flight is ignored, for instance one that arrives after the queue was
  // cleared.
  if (updates_.empty() || !updates_.front().sent) return;
  // A partial update is dropped on its first refusal, since it has no expected values that a newer
  // table could put right.
  if (accepted || updates_.front().partial || ++updates_.front().retries > kMaxUpdateRetries) {
    if (!accepted) log::warning("network: a room property update kept conflicting; dropped");
    updates_.erase(updates_.begin());
  } else {
    updates_.front().sent = false;  // another client changed the table first: again on theirs
  }
  sendNextUpdate();
}

// ---- the frame

void Network::beforeFrame(float) {
  client_.service();
  sendNextUpdate();
}

void Network::afterFrame(float) {
  // Streams come before the flush so that they leave with this frame, not the next.
  writeStreams();
  client_.flush();
}

}  // namespace kostka
