#pragma once
#include <span>

// The pieces of the three page templates, UTF-8, inserted one after another.
namespace templates {
enum class Kind { Html, Asp, Css };
std::span<const char *const> pieces(Kind kind);
}
