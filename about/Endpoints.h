// Where the About panel sends the user: the product's page and the maker's support address.
#pragma once

#include "SwatchlyIdentity.h"

namespace endpoints {
inline constexpr const char* WebPage = SWATCHLY_HOMEPAGE;
inline constexpr const char* SupportAddress = SWATCHLY_SUPPORT;
} // namespace endpoints
