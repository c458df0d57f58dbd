// The room server's message handling: the checks every message passes, the handshake, and the
// messages that act in a room (objects, ownership, calls, streams).
#include <algorithm>
#include <cmath>

#include "platform/net/text.h"
#include "platform/room/server_impl.h"

namespace kostka::room {

using net::Channel;
using net::Value;

namespace {

// Template paths reach every client's resource loader: plain relative paths only.
bool validTemplate(const std::string& s) {
  // A name rule that only caps length and bans control characters would let an empty path through,
  // so emptiness is tested on its own.
  if (s.empty() || !validName(s, Limits::kMaxTemplateLength)) return false;
  if (s.front() == '/' || s.find('\\') != std::string::npos) return false;
  // The test looks for the two dots anywhere, not for a whole path part, so "a..b" is refused
  // along with "../a".
  if (s.find("..") != std::string::npos) return false;
  return true;
}

}  // namespace

// Runs the checks from cheap to costly: rate, size, decoding, then channel. What passes goes to
// hello() until the peer is welcomed and to dispatch() from then on, so handlers get a decoded
// message that came on the right channel.
void RoomServer::Impl::handle(Peer& p, net::NetEvent& e) {
  if (p.closing) return;
  // A message over the rate is dropped before it is decoded, so a flood costs little work. The
  // sender gets no answer, and this holds for reliable messages too.
  if (!p.bucket.take(now())) {
    ++stats.dropped;
    ++p.overRate;
    // The start value of -1e9 lets the first drop be logged at once. After a log at t=100, drops
    // up to t=105 only raise overRate, which the next warning then reports as a running total.
    if (now() - p.lastRateLog > 5) {
      p.lastRateLog = now();
      log::warning("room server: {} ('{}') sends too fast; {} messages dropped so far", p.address,
                   p.name, p.overRate);
    }
    return;
  }
  // The limit follows the channel and not the message type, because the type is known only after
  // decoding and the size must be checked before that.
  const size_t maxBytes =
      e.channel == Channel::Unreliable ? Limits::kMaxStreamBytes : Limits::kMaxMessageBytes;
  if (e.payload.size() > maxBytes) return reject(p, "message too large");
  Value message;
  std::string why;
  if (!net::decode(e.payload, message, &why)) return reject(p, "undecodable: " + why);
  const int32_t code = wire::codeOf(message);
  if (code == 0) return reject(p, "not a message");
  const Msg type = Msg(code);
  // The test works both ways: a stream on a reliable channel is refused, and so is any other
  // message on the unreliable one, where it could be lost or overtaken.
  if ((type == Msg::Stream) != (e.channel == Channel::Unreliable))
    return reject(p, "message on the wrong channel");
  ++stats.received;
  // Only a Hello passes here until hello() sets `welcomed`. The handlers behind dispatch() can
  // therefore rely on p.version and p.name being set.
  if (!p.welcomed) {
    msg::Hello m;
    if (type != Msg::Hello) return reject(p, "message before the handshake");
    if (!read(p, message, m, "handshake")) return;
    return hello(p, m);
  }
  dispatch(p, type, message);
}

// Settles the handshake. The checks come first and the peer's fields are written only once all
// have passed, so a refused client never becomes welcomed.
void RoomServer::Impl::hello(Peer& p, const msg::Hello& m) {
  // The version becomes part of roomKey(), where a line break divides it from the room name, so
  // control characters must be kept out before it is stored.
  if (!validName(m.gameVersion, Limits::kMaxVersionLength)) return reject(p, "bad handshake");
  if (m.protocol != kProtocolVersion) {
    std::string why =
        fmt::format("the room service speaks protocol {}, this client speaks {}; update the game",
                    kProtocolVersion, m.protocol);
    log::info("room server: refused {}: {}", p.address, why);
    // The reason is sent before the peer is closed, and closePeer() is not asked to drop what is
    // queued, so that the client can show why it was turned away.
    send(p, msg::Refused{"protocol", why});
    return closePeer(p, CloseCode::Refused);
  }
  // With an empty appVersion the server takes clients of any valid version. They share the server
  // but not rooms or lobbies, as both are kept per version.
  if (!options.appVersion.empty() && m.gameVersion != options.appVersion) {
    std::string why = fmt::format("this server runs game version '{}', the client has '{}'",
                                  options.appVersion, m.gameVersion);
    log::info("room server: refused {}: {}", p.address, why);
    send(p, msg::Refused{"version", why});
    return closePeer(p, CloseCode::Refused);
  }
  p.welcomed = true;
  p.version = m.gameVersion;
  // A welcomed peer starts out idle, in neither lobby nor room. JoinLobby and enter() set this
  // back to 0.
  p.idleSince = now();
  // Names reach every player's screen: valid UTF-8 without control or direction marks.
  p.name = net::cleanName(m.playerName, Limits::kMaxNameLength);
  // The name goes back as cleaned, since it can differ from the one the client asked for.
  send(p, msg::Welcome{kProtocolVersion, now(), p.name});
}

// Handles what a peer may send outside a room and passes the rest to inRoom(). Each case reads its
// own message type first, and a malformed one has already been rejected by read() when the case
// returns.
void RoomServer::Impl::dispatch(Peer& p, Msg type, Value& message) {
  switch (type) {
    case Msg::Hello:
      return reject(p, "second handshake");
    case Msg::TimeRequest: {
      msg::TimeRequest m;
      if (!read(p, message, m, "time request")) return;
      return send(p, msg::Time{m.clientTime, now()});
    }
    case Msg::JoinLobby: {
      msg::JoinLobby m;
      if (!read(p, message, m, "lobby join")) return;
      // Lobby and room exclude each other: this line keeps a room's member out of the lobby, and
      // enter() clears inLobby.
      if (!p.room.empty()) return reject(p, "joining the lobby from a room");
      p.inLobby = true;
      p.idleSince = 0;
      send(p, msg::LobbyJoined{});
      // The newcomer gets the list at once. pushLobby() sends only after a change in the
      // directory, which might be long in coming.
      return sendRoomList({p.id}, p.version);
    }
    case Msg::LeaveLobby: {
      msg::LeaveLobby m;
      // Leaving a lobby the peer is not in is ignored without an answer. It can happen when
      // enter() took the peer out of the lobby just before.
      if (!read(p, message, m, "lobby leave") || !p.inLobby) return;
      p.inLobby = false;
      if (p.room.empty()) p.idleSince = now();
      return send(p, msg::LobbyLeft{});
    }
    case Msg::CreateRoom: {
      msg::CreateRoom m;
      if (!read(p, message, m, "room creation")) return;
      return createRoom(p, m.name, m.options);
    }
    case Msg::JoinRoom: {
      msg::JoinRoom m;
      if (!read(p, message, m, "room join")) return;
      return joinRoom(p, m.name, m.createOptions);
    }
    case Msg::JoinRandom: {
      msg::JoinRandom m;
      if (!read(p, message, m, "random join")) return;
      return joinRandom(p, m);
    }
    case Msg::Placed: {
      msg::Placed m;
      if (!read(p, message, m, "placement")) return;
      // Makes createRoom() skip the choice of a cluster node for this peer. The choice of a worker
      // within this server still applies.
      p.placed = true;
      return;
    }
    case Msg::LeaveRoom: {
      msg::LeaveRoom m;
      if (!read(p, message, m, "room leave") || p.room.empty()) return;
      return leaveRoom(p);
    }
    case Msg::SetName: {
      msg::SetName m;
      if (!read(p, message, m, "name")) return;
      return setName(p, m.name);
    }
    case Msg::SetPlayerProps: {
      msg::SetPlayerProps m;
      if (!read(p, message, m, "player properties")) return;
      return setPlayerProps(p, m);
    }
    default:
      break;
  }
  // Everything else acts in the sender's room.
  Room* r = roomOf(p);
  // Message codes the server does not know also end up here, so they give this reason outside a
  // room and "unknown message" inside one.
  if (!r) return reject(p, "not in a room");
  inRoom(p, *r, type, message);
}

// Handles messages that need a room; dispatch() has looked up `r` as the sender's own. An object
// that no longer exists ends a case quietly, while a lack of rights is answered with fail().
void RoomServer::Impl::inRoom(Peer& p, Room& r, Msg type, Value& message) {
  switch (type) {
    case Msg::SetRoomProps: {
      msg::SetRoomProps m;
      if (!read(p, message, m, "room properties")) return;
      return setRoomProps(p, r, m);
    }
    case Msg::SetRoomFlags: {
      msg::SetRoomFlags m;
      if (!read(p, message, m, "room flags")) return;
      if (r.master != p.number) return fail(p, "setRoomFlags", "only the master client may");
      // Only the flags present in the message change. The broadcast carries both and includes the
      // sender, so every member ends up with the same pair.
      if (m.open) r.open = *m.open;
      if (m.visible) r.visible = *m.visible;
      sendMany(membersOf(r), msg::RoomFlags{r.open, r.visible});
      return publish(r);
    }
    case Msg::CreateObject: {
      msg::CreateObject m;
      if (!read(p, message, m, "object creation")) return;
      return createObject(p, r, m);
    }
    case Msg::DestroyObject: {
      msg::DestroyObject m;
      if (!read(p, message, m, "object destruction")) return;
      Object* o = object(p, r, m.view);
      if (!o) return;
      if (!controls(r, *o, p.number))
        return fail(p, "destroyObject", fmt::format("view {} is not yours", o->view));
      // The quota and the memory belong to whoever is charged, which need not be the player who
      // destroys. Once the creator has left, chargedTo is 0, no peer is found and only the refund
      // remains.
      if (auto creator = peers.find(o->chargedTo); creator != peers.end() && o->kind)
        --creator->second.made[o->kind];
      refund(o->chargedTo, o->bytes);
      r.objects.erase(m.view);
      // Calls kept for the object must go with it, or a later joiner would be sent calls for a
      // view it never received.
      clearBuffer(r, {m.view});
      return sendMany(membersOf(r, p.id), msg::ObjectDestroyed{m.view, p.number});
    }
    case Msg::TransferOwnership: {
      msg::TransferOwnership m;
      if (!read(p, message, m, "ownership transfer")) return;
      Object* o = object(p, r, m.view);
      if (!o) return;
      // 0 stands for the room and is a valid new owner. Any other number must belong to a current
      // member, or nobody could steer the object.
      if (m.newOwner != 0 && !memberByNumber(r, m.newOwner)) return reject(p, "bad new owner");
      // A player's own character stays with it, whatever its mode says.
      const bool pinned = o->kind && o->kind->ownCharacter;
      // A pinned object can only go to its creator, and only its controller can send it there. For
      // the others the controller may give to anyone, and in Takeover mode a player may take for
      // itself: player 4 can name 4 as owner of player 2's object, but not 5.
      const bool allowed = pinned
                               ? m.newOwner == o->creator && controls(r, *o, p.number)
                               : controls(r, *o, p.number) ||
                                     (o->mode == OwnershipMode::Takeover && m.newOwner == p.number);
      if (!allowed) {
        // Put the sender's copy right again.
        send(p, msg::OwnerChanged{o->view, o->owner, 0});
        return fail(p, "transferOwnership", fmt::format("view {} is not yours to give", o->view));
      }
      // Nothing is broadcast when the owner stays the same, for instance when a player takes what
      // it already owns.
      if (o->owner == m.newOwner) return;
      o->owner = m.newOwner;
      return sendMany(membersOf(r), msg::OwnerChanged{o->view, o->owner, p.number});
    }
    case Msg::RequestOwnership: {
      msg::RequestOwnership m;
      if (!read(p, message, m, "ownership request")) return;
      Object* o = object(p, r, m.view);
      if (!o || controls(r, *o, p.number)) return;
      // An object of the room has owner 0, so the master client is asked in its place. The server
      // only passes the request on; ownership changes when a TransferOwnership follows.
      Peer* owner = memberByNumber(r, o->owner != 0 ? o->owner : r.master);
      if (owner) send(*owner, msg::OwnershipRequested{o->view, p.number});
      return;
    }
    case Msg::Call: {
      msg::Call m;
      if (!read(p, message, m, "remote call")) return;
      return call(p, r, m);
    }
    case Msg::Stream: {
      msg::Stream m;
      if (!read(p, message, m, "stream")) return;
      return stream(p, r, m);
    }
    default:
      return reject(p, fmt::format("unknown message {}", int32_t(type)));
  }
}

// ---- objects

ServerObject* RoomServer::Impl::object(Peer&, Room& r, int32_t view) {
  // The pointer leads into r.objects and is valid only until that object is erased, so callers
  // must not keep it past the message.
  auto it = r.objects.find(view);
  if (it == r.objects.end()) {
    // Common after a destruction crossed a message in flight: not the sender's fault.
    ++stats.dropped;
    return nullptr;
  }
  return &it->second;
}

// The owner steers an object; the master client steers the room's.
bool RoomServer::Impl::controls(const Room& r, const Object& o, int32_t number) {
  return o.owner == number || (o.owner == 0 && r.master == number);
}

msg::ObjectCreated RoomServer::Impl::objectCreated(const Object& o) const {
  return {o.view, o.tmpl,  o.position, o.rotation,     o.group,
          o.data, o.owner, o.creator,  uint8_t(o.mode)};
}

// Checks everything before it changes the room or the player's counts, then charges, stores and
// announces the object. The sender is left out of the broadcast, as it chose the view number
// itself.
void RoomServer::Impl::createObject(Peer& p, Room& r, msg::CreateObject& m) {
  // Each player has a block of view numbers: with N for kViewsPerPlayer, player 3 may use 3N+1 to
  // 4N-1, and 3N itself is refused. Players can thus create objects at the same time without
  // asking for a number. Negative views fail too, since player numbers start at 1.
  if (m.view / kViewsPerPlayer != p.number || m.view % kViewsPerPlayer == 0)
    return reject(p, fmt::format("view {} is outside the sender's numbers", m.view));
  if (r.objects.count(m.view)) return reject(p, fmt::format("view {} exists", m.view));
  if (!validTemplate(m.templateName)) return reject(p, "bad template name");
  if (m.ownership > uint8_t(OwnershipMode::Request)) return reject(p, "bad ownership mode");
  if (!std::isfinite(m.position.x) || !std::isfinite(m.position.y) ||
      !std::isfinite(m.position.z) || !net::finite(Value(m.rotation)) || !net::finite(m.data))
    return reject(p, "a position, rotation or datum that is not finite");
  const WireTemplate* kind = nullptr;
  // Without configured templates any valid path is accepted, `kind` stays null and no per-player
  // quota applies.
  if (!options.templates.empty()) {
    kind = findWireTemplate(options.templates, m.templateName);
    if (!kind) return reject(p, fmt::format("'{}' is no template for the wire", m.templateName));
    if (kind->ownCharacter && m.roomOwned) return reject(p, "a character the room would own");
    // With perPlayer at 2, the third creation is refused until one of the two is destroyed.
    // Room-owned objects count as well, for as long as their creator stays in the room.
    if (kind->perPlayer > 0 && p.made[kind] >= kind->perPlayer)
      return fail(p, "createObject",
                  fmt::format("a player may hold {} of '{}' at once", kind->perPlayer, kind->name));
  }
  if (r.objects.size() >= Limits::kMaxObjectsPerRoom)
    return fail(p, "createObject", "the room holds too many objects");
  Object o;
  o.view = m.view;
  o.tmpl = std::move(m.templateName);
  o.position = m.position;
  o.rotation = m.rotation;
  o.group = m.group;
  o.data = std::move(m.data);
  // A room-owned object has neither owner nor creator, so the master client steers it and
  // leaveRoom() does not destroy it with the player who made it.
  o.owner = m.roomOwned ? 0 : p.number;
  o.creator = m.roomOwned ? 0 : p.number;
  o.mode = OwnershipMode(m.ownership);
  // Creation order is kept because r.objects has none; enter() sorts by it for late joiners.
  o.order = r.nextOrder++;
  auto bytes = wire::encode(objectCreated(o));
  std::string why;
  // The charge covers the encoded size plus the record itself. It is the last step that can fail,
  // so nothing has to be undone; a refusal merely leaves a gap in the order numbers.
  if (!charge(&p, bytes.size() + sizeof(Object), why)) return fail(p, "createObject", why);
  o.bytes = bytes.size() + sizeof(Object);
  o.chargedTo = p.id;
  o.kind = kind;
  if (kind) ++p.made[kind];
  r.objects.emplace(o.view, std::move(o));
  sendMany(membersOf(r, p.id), bytes);
}

// ---- calls and streams

void RoomServer::Impl::call(Peer& p, Room& r, msg::Call& m) {
  if (m.method.empty() || !validName(m.method, Limits::kMaxNameLength))
    return reject(p, "bad method name");
  if (m.args.size() > Limits::kMaxArgs) return reject(p, "too many arguments");
  if (m.target > uint8_t(CallTarget::Player)) return reject(p, "bad call target");
  if (!object(p, r, m.view)) return;
  auto bytes = wire::encode(msg::CallEvent{m.view, m.method, p.number, std::move(m.args), now()});
  switch (CallTarget(m.target)) {
    case CallTarget::AllBuffered:
    case CallTarget::OthersBuffered:
      // A full buffer does not stop the call: it is still delivered below but not kept. A failed
      // charge does stop it, and then nobody receives it.
      if (r.bufferBytes + bytes.size() <= Limits::kMaxBufferedBytesPerRoom) {
        std::string why;
        if (!charge(&p, bytes.size(), why)) return fail(p, "call", why);
        r.bufferBytes += bytes.size();
        r.buffer.push_back({m.view, bytes, p.id});
      } else if (!r.bufferFullLogged) {
        // Once set, the flag keeps a busy room from logging a warning for each further call.
        r.bufferFullLogged = true;
        log::warning(
            "room server: the call buffer of room '{}' is full; later calls are "
            "delivered but not kept",
            r.name);
      }
      [[fallthrough]];
    case CallTarget::All:
    case CallTarget::Others:
      // The sender runs its own copy of an "all" call at once.
      return sendMany(membersOf(r, p.id), bytes);
    case CallTarget::MasterClient:
      // A master client that targets itself gets nothing back from the server, and the same goes
      // for a player who names its own number below.
      if (r.master != p.number)
        if (Peer* mp = memberByNumber(r, r.master)) send(*mp, bytes);
      return;
    case CallTarget::Player:
      if (m.player != p.number) {
        Peer* tp = memberByNumber(r, m.player);
        if (!tp) return fail(p, "call", fmt::format("no player {} in the room", m.player));
        send(*tp, bytes);
      }
      return;
  }
}

// Passes an object's state on to the other members without storing it. The stored position and
// data stay as they were at creation, so a late joiner gets current values only with the next
// stream.
void RoomServer::Impl::stream(Peer& p, Room& r, msg::Stream& m) {
  Object* o = object(p, r, m.view);
  if (!o) return;
  if (!controls(r, *o, p.number)) {
    // Streams cross ownership changes in flight; drop quietly.
    ++stats.dropped;
    return;
  }
  // A NaN position would spread to every client's physics.
  if (!net::finite(m.values)) return reject(p, "a stream value that is not finite");
  sendMany(membersOf(r, p.id),
           wire::encode(msg::StreamEvent{o->view, p.number, now(), std::move(m.values)}),
           Channel::Unreliable);
}

}  // namespace kostka::room
