#pragma once
// ChatChannel: the client's local record of one channel, the senders and messages in arrival
// order. Public channels are the subscribed ones; a private channel is named after the other
// user. The game may add lines of its own (notices) to a record; they stay local.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace kostka::chat {

class ChatChannel {
 public:
  ChatChannel(std::string name, bool isPrivate, size_t maxMessages)
      : name_(std::move(name)), private_(isPrivate), maxMessages_(maxMessages) {}

  const std::string& name() const { return name_; }
  bool isPrivate() const { return private_; }

  // Appends one line; the oldest goes once the record holds more than its limit.
  void add(std::string_view sender, std::string_view message);
  void clear();

  size_t size() const { return messages_.size(); }
  size_t maxMessages() const { return maxMessages_; }
  // senders()[i] sent messages()[i].
  const std::deque<std::string>& senders() const { return senders_; }
  const std::deque<std::string>& messages() const { return messages_; }

 private:
  std::string name_;
  bool private_;
  size_t maxMessages_;
  std::deque<std::string> senders_, messages_;
};

}  // namespace kostka::chat
