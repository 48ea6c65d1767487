/*
 * Uploads a figure's pixels through the window's texture service and ties the id to a shared
 * handle, whose destructor releases it.
 */
#include "app/texture.h"

#include "app/frame_context.h"
#include "compute/figure.h"

namespace vq {

LoadedTexture::LoadedTexture(std::string name, std::shared_ptr<const FigureImage> picture, uint64_t id,
                             std::function<void(uint64_t)> release)
    : name_(std::move(name)), picture_(std::move(picture)), id_(id), release_(std::move(release)) {}

LoadedTexture::~LoadedTexture() {
  // Id 0 stands for no texture, so there is nothing to release.
  if (id_ != 0 && release_) release_(id_);
}

TextureHandle load_figure_texture(FrameContext& ctx, std::string name, std::shared_ptr<const FigureImage> picture) {
  uint64_t id = 0;
  std::function<void(uint64_t)> release;
  if (ctx.textures != nullptr && ctx.textures->upload && picture) {
    id = ctx.textures->upload(*picture);
    // The handle keeps its own copy and needs no frame context later.
    release = ctx.textures->release;
  }
  return std::make_shared<LoadedTexture>(std::move(name), std::move(picture), id, std::move(release));
}

}  // namespace vq
