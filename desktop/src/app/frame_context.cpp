/*
 * Runs the stored repaint callback under the lock that disconnect also takes, so once disconnect
 * returns, no call is running or can start.
 */
#include "app/frame_context.h"

namespace vq {

RepaintHandle::RepaintHandle(std::function<void()> request) : shared_(std::make_shared<Shared>()) {
  shared_->request = std::move(request);
}

void RepaintHandle::request() const {
  if (!shared_) return;
  std::lock_guard<std::mutex> guard(shared_->lock);
  if (shared_->request) shared_->request();
}

void RepaintHandle::disconnect() const {
  if (!shared_) return;
  std::lock_guard<std::mutex> guard(shared_->lock);
  shared_->request = nullptr;
}

}  // namespace vq
