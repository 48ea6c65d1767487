#pragma once
// A channel with many senders and one receiver; the receiver takes without
// waiting. The window drains its channels once a frame. An unbounded channel
// (the workers') never makes a sender wait; one made with a limit holds at
// most that many items, and a sender waits for room, so that a producer
// faster than the window is held back instead of filling the memory.
#include <condition_variable>
#include <cstddef>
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
    std::condition_variable room;  // signalled when an item is taken or the receiver goes
    std::deque<T> items;
    size_t limit = 0;  // the most items held; 0 for no limit
    bool receiver_gone = false;
    bool closed = false;  // the sending side said it is done
  };

 public:
  class Sender {
   public:
    Sender() = default;
    // Queues the item, first waiting for room when the channel has a limit;
    // false (and the item dropped) once the receiver is gone.
    bool send(T item) const {
      if (!shared_) return false;
      std::unique_lock<std::mutex> guard(shared_->lock);
      Shared& s = *shared_;
      s.room.wait(guard, [&s] { return s.receiver_gone || s.limit == 0 || s.items.size() < s.limit; });
      if (s.receiver_gone) return false;
      s.items.push_back(std::move(item));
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
      if (shared_->limit != 0) shared_->room.notify_all();
      return item;
    }
    // True while no item is waiting and the channel is still open: only the
    // sender's next send or close can change that.
    bool awaiting_sender() {
      if (!shared_) return false;
      std::lock_guard<std::mutex> guard(shared_->lock);
      return shared_->items.empty() && !shared_->closed;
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
      shared_->room.notify_all();
    }
    std::shared_ptr<Shared> shared_;
  };

  // A new channel: its sending and its receiving end; `limit` items at most
  // (0: no limit).
  static std::pair<Sender, Receiver> make(size_t limit = 0) {
    auto shared = std::make_shared<Shared>();
    shared->limit = limit;
    return {Sender(shared), Receiver(shared)};
  }
};

}  // namespace vq
