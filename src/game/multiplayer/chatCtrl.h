#pragma once
// The in-match text chat: one connection to the chat service for the whole run, one channel
// named after the current room, join and leave notices, and the channel's lines in a scrolling
// panel. The first chatCtrl becomes the instance and survives scene loads; the local player's
// character hands it the panel of its display when it starts in a room.
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "platform/chat/chat_client.h"

namespace kostka {
class Button;
class InputField;
class Label;
class ScrollView;
class UiRect;
}  // namespace kostka

namespace kostka::game {

class chatCtrl : public Component, public chat::ChatListener {
 public:
  std::string ChatAppId;
  std::vector<std::string> ChannelsToJoinOnConnect;
  std::string UserName;
  std::shared_ptr<chat::ChatChannel> selectedChannel;
  Ref<Label> label;
  Ref<InputField> inputFieldChat;
  std::unique_ptr<chat::ChatClient> chatClient;
  std::string inputLine;
  Ref<UiRect> rt;
  Ref<ScrollView> sr;

  // The chat of `swiat`: the first chatCtrl made there.
  static chatCtrl*& Instance(World& swiat);

  ~chatCtrl() override;

  void created() override;
  void started() override;
  void frame(float dt) override;
  void destroyed() override;

  void GuiSendsMsg();

  // The local character entered a room: the panel of its display is the chat's from now on,
  // and the chat follows the room's channel. Makes the chat from "chat" the first time.
  static void dolaczDoPokoju(World& swiat, Label* tekst, InputField* linia, UiRect* tresc,
                             ScrollView* lista, Button* wyslij);

  // Chat-service callbacks.
  void connected() override;
  void disconnected() override;
  void stateChanged(chat::ChatState state) override;
  void subscribed(std::span<const std::string> channels, std::span<const bool> results) override;
  void unsubscribed(std::span<const std::string> channels) override;
  void messagesReceived(std::string_view channel, std::span<const std::string> senders,
                        std::span<const std::string> messages) override;
  void privateMessage(std::string_view sender, std::string_view message,
                      std::string_view channel) override;
  void statusUpdate(std::string_view user, int32_t status, bool gotMessage,
                    std::string_view message) override;
  void debugOutput(chat::DebugLevel level, std::string_view text) override;

 private:
  std::string nazwaPokoju() const;
  void polacz();
  void subskrybujPokoj();

  std::string kanal_;       // the room channel subscribed last
  bool polaczony_ = false;  // connected to the chat since the last loss
};

}  // namespace kostka::game
