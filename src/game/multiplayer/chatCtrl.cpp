#include "game/multiplayer/chatCtrl.h"

#include <fmt/format.h>

#include "bridge/network.h"
#include "engine/log.h"
#include "engine/profile_store.h"
#include "engine/reflection.h"
#include "engine/ui/rect.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/core/stanSwiata.h"

namespace kostka::game {
namespace {

constexpr const char* kWersjaCzatu = "1.0";
constexpr float kWzrostPanelu = 30;

}  // namespace

chatCtrl*& chatCtrl::Instance(World& swiat) {
  return stanSwiata<chatCtrl, chatCtrl*>(swiat);
}

// The world's pointer goes in destroyed(), which every created chat passes through.
chatCtrl::~chatCtrl() = default;

void chatCtrl::created() {
  chatCtrl*& instance = Instance(world());
  if (!instance) {
    instance = this;
    world().keepAcrossLoads(gameObject());
  } else if (instance != this) {
    world().destroy(gameObject());
  }
}

std::string chatCtrl::nazwaPokoju() const {
  return Network::of(world()).client().roomName();
}

void chatCtrl::started() {
  if (Instance(world()) != this) return;
  // The game keeps running in the background anyway: nothing to switch on here.
  if (UserName.empty()) UserName = world().profile().getString("nick");
  if (ChatAppId.empty()) ChatAppId = chat::configuredAppId();
  chatClient = std::make_unique<chat::ChatClient>(*this, chat::ChatTransport::Udp);
  polacz();
}

void chatCtrl::polacz() {
  if (chatClient) chatClient->connect(ChatAppId, kWersjaCzatu, UserName);
}

void chatCtrl::frame(float) {
  if (chatClient) {
    chatClient->service();
    // While connected, the label belongs to the message text. In any other state, or without a
    // client, the line below overwrites it each frame.
    if (chatClient && chatClient->state() == chat::ChatState::ConnectedToFrontEnd) return;
  }
  if (Label* l = label.get()) l->text = "Not in chat yet.";
}

void chatCtrl::destroyed() {
  chatCtrl*& instance = Instance(world());
  if (instance == this && chatClient) chatClient->disconnect();
  if (instance == this) instance = nullptr;
}

void chatCtrl::dolaczDoPokoju(World& swiat, Label* tekst, InputField* linia, UiRect* tresc,
                              ScrollView* lista, Button* wyslij) {
  if (!Instance(swiat)) swiat.instantiate("chat");
  chatCtrl* c = Instance(swiat);
  if (!c) return;
  c->label = Ref<Label>(tekst);
  c->inputFieldChat = Ref<InputField>(linia);
  c->rt = Ref<UiRect>(tresc);
  c->sr = Ref<ScrollView>(lista);
  if (wyslij) wyslij->onClick.bind(*c, "GuiSendsMsg");
  // A later match in another room: follow its channel on the connection we have.
  if (c->chatClient && c->chatClient->canChat() && c->kanal_ != c->nazwaPokoju()) {
    if (!c->kanal_.empty()) c->chatClient->unsubscribe({c->kanal_});
    c->subskrybujPokoj();
  }
}

void chatCtrl::subskrybujPokoj() {
  // Entry 0 is a slot for the room and further entries stay as configured: {"a", "b"} in room "r1"
  // subscribes to {"r1", "b"}. An empty list means no subscription. kanal_ remembers the room's
  // name so that a later match can unsubscribe from it.
  if (ChannelsToJoinOnConnect.empty()) return;
  ChannelsToJoinOnConnect[0] = nazwaPokoju();
  kanal_ = ChannelsToJoinOnConnect[0];
  chatClient->subscribe(ChannelsToJoinOnConnect, 0);
}

void chatCtrl::connected() {
  polaczony_ = true;
  subskrybujPokoj();
  chatClient->setOnlineStatus(chat::status::Online);
}

void chatCtrl::disconnected() {
  if (!chatClient) return;
  chatClient->publish(nazwaPokoju(), "left the room.");
  // A match that loses its chat ends as one that loses its room service does; the chat itself
  // outlives the scene and connects again. A chat that never came up (attempts that fail end
  // here too) leaves the match alone.
  const bool utracony = polaczony_;
  polaczony_ = false;
  room::RoomClient& klient = Network::of(world()).client();
  if (utracony && klient.inRoom()) {
    klient.leaveRoom();
    klient.disconnect();
    world().loadScene("stats");
  }
  polacz();
}

// Only the changes that leave the chat say so: a connection coming up is no leaving, and the
// room would read "left the room." from every player who joins.
void chatCtrl::stateChanged(chat::ChatState stan) {
  if (chatClient &&
      (stan == chat::ChatState::Disconnecting || stan == chat::ChatState::Disconnected))
    chatClient->publish(nazwaPokoju(), "left the room.");
}

void chatCtrl::subscribed(std::span<const std::string>, std::span<const bool>) {
  // Takes away the "Not in chat yet." that frame() has been writing.
  if (Label* l = label.get()) l->text.clear();
  chatClient->publish(nazwaPokoju(), "joined the room.");
}

void chatCtrl::unsubscribed(std::span<const std::string>) {
  chatClient->publish(nazwaPokoju(), "left the room.");
}

void chatCtrl::messagesReceived(std::string_view, std::span<const std::string>,
                                std::span<const std::string>) {
  // Once per delivery, however many lines came in it.
  if (UiRect* r = rt.get()) r->setSize({r->size().x, r->size().y + kWzrostPanelu});
  if (!chatClient->publicChannels().empty() || !chatClient->privateChannels().empty()) {
    // The text is rebuilt from everything the channel holds, not appended from the delivered
    // lines, which is why the parameters have no names. If the channel isn't found, the label
    // keeps its old text.
    selectedChannel = chatClient->findPublicChannel(nazwaPokoju());
    if (selectedChannel) {
      std::string tekst;
      for (size_t i = 0; i < selectedChannel->size(); ++i)
        tekst +=
            fmt::format("{}: {} \n", selectedChannel->senders()[i], selectedChannel->messages()[i]);
      if (Label* l = label.get()) l->text = std::move(tekst);
    }
  }
  // Set last, so that the position applies to the panel after it has grown and taken the new text.
  if (ScrollView* s = sr.get()) s->setNormalizedPosition({0, 0});
}

void chatCtrl::GuiSendsMsg() {
  // Without an input field, inputLine is sent as it stands. An empty line is not published.
  if (InputField* f = inputFieldChat.get()) inputLine = f->text;
  if (inputLine.empty() || !chatClient) return;
  chatClient->publish(nazwaPokoju(), inputLine);
  if (InputField* f = inputFieldChat.get()) f->setText("");
}

// Private messages are dropped; the panel shows the room's channel alone.
void chatCtrl::privateMessage(std::string_view, std::string_view, std::string_view) {}

void chatCtrl::statusUpdate(std::string_view user, int32_t status, bool, std::string_view message) {
  const std::string tekst = fmt::format("{} is {}. Msg:{}", user, status, message);
  // The notice is stored in the channel and not drawn here, since the label is rebuilt from the
  // channel only in messagesReceived().
  if (selectedChannel) selectedChannel->add("info", tekst);
  log::warning("status: {}", tekst);
}

void chatCtrl::debugOutput(chat::DebugLevel, std::string_view text) {
  log::info("chat: {}", text);
}

KOSTKA_REGISTER(chatCtrl) {
  t.field("ChatAppId", &chatCtrl::ChatAppId);
  t.field("ChannelsToJoinOnConnect", &chatCtrl::ChannelsToJoinOnConnect);
  t.field("UserName", &chatCtrl::UserName);
  t.field("label", &chatCtrl::label);
  t.field("inputFieldChat", &chatCtrl::inputFieldChat);
  t.field("inputLine", &chatCtrl::inputLine);
  t.field("rt", &chatCtrl::rt);
  t.field("sr", &chatCtrl::sr);
  t.method("GuiSendsMsg", &chatCtrl::GuiSendsMsg);
}

}  // namespace kostka::game
