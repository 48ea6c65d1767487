#pragma once
// An unbounded channel with many senders and one receiver: senders never
// block, the receiver takes without waiting. The window drains its channels
// once a frame.
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vq {

template <class T>
class Channel {
  struct Shared {
    std::mutex lock;
    std::deque<T> items;
    bool receiver_gone = false;
    bool closed = false;  // the sending side said it is done
  };

 public:
  class Sender {
   public:
    Sender() = default;
    // Queues the item; false (and the item dropped) once the receiver is
    // gone.
    bool send(T item) const {
      if (!shared_) return false;
      std::lock_guard<std::mutex> guard(shared_->lock);
      if (shared_->receiver_gone) return false;
      shared_->items.push_back(std::move(item));
      return true;
    }
    // Tells the receiver that nothing more will come.
    void close() const {
      if (!shared_) return;
      std::lock_guard<std::mutex> guard(shared_->lock);
      shared_->closed = true;
    }

   private:
    friend class Channel;
    explicit Sender(std::shared_ptr<Shared> s) : shared_(std::move(s)) {}
    std::shared_ptr<Shared> shared_;
  };

  class Receiver {
   public:
    Receiver() = default;
    Receiver(Receiver&&) = default;
    Receiver& operator=(Receiver&& other) {
      release();
      shared_ = std::move(other.shared_);
      return *this;
    }
    ~Receiver() { release(); }
    // The oldest item, or none when the channel is empty right now.
    std::optional<T> try_receive() {
      if (!shared_) return std::nullopt;
      std::lock_guard<std::mutex> guard(shared_->lock);
      if (shared_->items.empty()) return std::nullopt;
      T item = std::move(shared_->items.front());
      shared_->items.pop_front();
      return item;
    }
    // True when the channel is empty and its sender has closed it.
    bool finished() {
      if (!shared_) return true;
      std::lock_guard<std::mutex> guard(shared_->lock);
      return shared_->items.empty() && shared_->closed;
    }

   private:
    friend class Channel;
    explicit Receiver(std::shared_ptr<Shared> s) : shared_(std::move(s)) {}
    void release() {
      if (!shared_) return;
      std::lock_guard<std::mutex> guard(shared_->lock);
      shared_->receiver_gone = true;
      shared_->items.clear();
    }
    std::shared_ptr<Shared> shared_;
  };

  // A new channel: its sending and its receiving end.
  static std::pair<Sender, Receiver> make() {
    auto shared = std::make_shared<Shared>();
    return {Sender(shared), Receiver(shared)};
  }
};

}  // namespace vq
