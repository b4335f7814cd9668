// Where the About panel sends the user: the product's page and the maker's support address.
#pragma once

namespace endpoints {
inline constexpr const char* WebPage = "https://norvane.example/swatchly/";
inline constexpr const char* SupportAddress = "support@norvane.example";
} // namespace endpoints
