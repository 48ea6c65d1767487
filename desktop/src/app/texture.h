#pragma once
// Pictures the toolkit draws: a figure's pixels handed to the window's
// renderer under a name. The handle keeps the picture; the renderer's texture
// is released when the last handle goes, on the main thread that owns the
// window state.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vq {

struct FigureImage;
struct FrameContext;

// What the window's renderer offers for pictures: an upload that gives the
// toolkit's texture id (0 when it failed) and the release of such an id.
struct TextureService {
  std::function<uint64_t(const FigureImage& picture)> upload;
  std::function<void(uint64_t id)> release;
};

class LoadedTexture {
 public:
  LoadedTexture(std::string name, std::shared_ptr<const FigureImage> picture, uint64_t id,
                std::function<void(uint64_t)> release);
  ~LoadedTexture();
  LoadedTexture(const LoadedTexture&) = delete;
  LoadedTexture& operator=(const LoadedTexture&) = delete;

  const std::string& name() const { return name_; }
  const std::shared_ptr<const FigureImage>& picture() const { return picture_; }
  // The toolkit's texture id; 0 in a window without a renderer (tests).
  uint64_t id() const { return id_; }

 private:
  std::string name_;
  std::shared_ptr<const FigureImage> picture_;
  uint64_t id_ = 0;
  std::function<void(uint64_t)> release_;
};

using TextureHandle = std::shared_ptr<LoadedTexture>;

// The picture as a toolkit texture of that name. Never fails: without a
// renderer (or when the upload fails) the handle holds the picture alone.
TextureHandle load_figure_texture(FrameContext& ctx, std::string name, std::shared_ptr<const FigureImage> picture);

}  // namespace vq
