// Text placed into HTML the application writes itself.
#pragma once

#include <string>

// &, <, >, " and ' as character references: safe in element text and in quoted attributes.
std::string EscapeHtml(const std::string& text);
