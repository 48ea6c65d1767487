/*
 * Builds the displayed title from the model catalog on each call.
 */
#include "shell/product.h"

#include "data/model_store.h"

namespace vq {

std::string product_title() {
  // Without a catalog row, the title is "VELQOR" alone.
  if (const IndexModel* row = find_catalog_model(kModelId)) return "VELQOR " + row->display;
  return "VELQOR";
}

std::string_view product_folder() { return "velqor-differential-equations"; }

}  // namespace vq
