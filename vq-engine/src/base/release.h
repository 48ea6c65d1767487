#pragma once
// The release that every program of this build belongs to, and the credit of
// the word table made from WordNet that the question reader carries. WordNet's
// licence asks that its notice go with every copy: each program that carries
// the table prints this line after its version (the window's --version and
// About box, vq-ask's --version), and NOTICES.md beside the README holds the
// notice and the licence whole.
#include <string_view>

namespace vq {

inline constexpr std::string_view kReleaseVersion = "1.5.0";

inline constexpr std::string_view kWordNetCredit =
    "Words: a table made from WordNet 3.0 (Debian's wordnet-base). WordNet 3.0 Copyright 2006 by Princeton "
    "University. All rights reserved. Its licence and disclaimer are in NOTICES.md.";

}  // namespace vq
