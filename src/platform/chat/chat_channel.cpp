/*
 * Changes both queues in step, so a line's sender and text keep the same index.
 */
#include "platform/chat/chat_channel.h"

namespace kostka::chat {

void ChatChannel::add(std::string_view sender, std::string_view message) {
  senders_.emplace_back(sender);
  messages_.emplace_back(message);
  // With a limit of 0 even the line just added goes.
  while (messages_.size() > maxMessages_) {
    senders_.pop_front();
    messages_.pop_front();
  }
}

void ChatChannel::clear() {
  senders_.clear();
  messages_.clear();
}

}  // namespace kostka::chat
