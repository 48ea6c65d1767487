/*
 * Hashes the ask box's label, seeded with its scope, into its id.
 */
#include "app/panels.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace vq {

unsigned ask_box_widget_id() { return ImHashStr("##ask_box", 0, kAskBoxScope); }

}  // namespace vq
