/*
 * Checks how renderer names are read, how the notes on renderers to avoid are parsed and written
 * back, and in which order renderers are tried. The avoided list that comes from the notes is the
 * kind of list the ordering takes, next to a chosen name and one from the environment. Lists are
 * compared as joined names, so a wrong order shows up as readable text. The tests share no state
 * and can run in any order.
 */
#include "shell/renderer.h"

#include <gtest/gtest.h>

namespace vq {
namespace renderer_test {

std::string names(const std::vector<Renderer>& list) {
  std::string out;
  for (Renderer r : list) out += (out.empty() ? "" : ", ") + std::string(renderer_name(r));
  return out;
}

TEST(Renderer, AcceptedNames) {
  struct Case { const char* text; std::optional<Renderer> r; };
  // Case and outer white space are ignored, including the no-break and ideographic spaces, but a
  // space inside a name is not. Names must match whole, so "dx" is refused. "gl" and "opengl" give
  // different renderers.
  const Case cases[] = {
      {"dx12", Renderer::Dx12},      {"D3D12", Renderer::Dx12},       {" directx ", Renderer::Dx12},
      {"vk", Renderer::Vulkan},      {"Vulkan\t", Renderer::Vulkan},  {"GL ", Renderer::Gl},
      {"gles", Renderer::Gl},        {"opengl", Renderer::GlNative},  {"\u00a0glnative\u3000", Renderer::GlNative},
      {"", std::nullopt},            {"metal", std::nullopt},         {"gl native", std::nullopt},
      {"\xC4\xB0gl", std::nullopt},  {"dx", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_renderer(c.text), c.r) << c.text;
}

TEST(Renderer, AvoidLines) {
  struct Case { const char* text; const char* avoided; };
  // The prefix must start the line in small letters, so the indented and the capital lines count
  // for nothing. The names after it are read leniently, and unknown ones are dropped. Several
  // lines add up in order with repeats kept.
  const Case cases[] = {
      {"avoid=dx12\n", "dx12"},
      {"avoid=dx12,glnative", "dx12, glnative"},
      {"  avoid=dx12\nAVOID=vulkan\n", ""},
      {"avoid= Vulkan ,x\r\n", "vulkan"},
      {"avoid=dx12\nnote\navoid=vk,dx12\n", "dx12, vulkan, dx12"},
      {"avoid=\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(names(parse_avoided_renderers(c.text)), c.avoided) << c.text;
  // An empty list still writes the prefix, and that line reads back as an empty list.
  EXPECT_EQ(avoided_renderers_text({}), "avoid=\n");
  EXPECT_EQ(avoided_renderers_text({Renderer::Dx12, Renderer::GlNative}), "avoid=dx12,glnative\n");
}

TEST(Renderer, Order) {
  using R = Renderer;
  struct Case {
    std::optional<std::string> chosen, env;
    std::vector<Renderer> avoided;
    const char* order;
    bool rewrite;
  };
  // Avoided renderers move to the back in the default order, not in the order they were noted: vk
  // with glnative and dx12 avoided gives vulkan, dx12, glnative. Gl appears just when it is asked
  // for. An unreadable chosen name still keeps the environment from being consulted. When all
  // three defaults are avoided, the plain order returns and the notes are to be rewritten.
  const Case cases[] = {
      {{}, {}, {}, "dx12, vulkan, glnative", false},
      {{}, {}, {R::Dx12}, "vulkan, glnative, dx12", false},
      {"GL ", {}, {}, "gl, dx12, vulkan, glnative", false},
      {"metal", "gl", {}, "dx12, vulkan, glnative", false},
      {{}, "gl", {}, "gl, dx12, vulkan, glnative", false},
      {{}, "nonsense", {}, "dx12, vulkan, glnative", false},
      {{}, {}, {R::Dx12, R::Vulkan, R::GlNative}, "dx12, vulkan, glnative", true},
      {{}, {}, {R::Vulkan, R::GlNative, R::Dx12, R::Gl}, "dx12, vulkan, glnative", true},
      {"dx12", {}, {R::Dx12}, "dx12, vulkan, glnative", false},  // chosen goes first even when avoided
      {"vk", {}, {R::GlNative, R::Dx12}, "vulkan, dx12, glnative", false},
      {{}, {}, {R::Gl}, "dx12, vulkan, glnative", false},
  };
  for (const Case& c : cases) {
    RendererOrder o = renderer_order(c.chosen, c.env, c.avoided);
    EXPECT_EQ(names(o.order), c.order) << c.chosen.value_or("-") << " " << c.env.value_or("-");
    EXPECT_EQ(o.rewrite_notes, c.rewrite) << c.order;
  }
}

}  // namespace renderer_test
}  // namespace vq
