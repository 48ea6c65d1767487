#include "shell/product.h"

namespace vq {

std::string product_title() {
  // The catalog's display name of this model.
  return "VELQOR Differential Equations";
}

std::string_view product_folder() { return "velqor-differential-equations"; }

}  // namespace vq
