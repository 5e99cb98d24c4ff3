#pragma once
// A family installed by more than one foundry is named by the toolkit with
// its foundry after it ("C059 [UKWN]", "Nimbus Sans [urw]"). The system's
// font matching, the faces a PDF embeds and other programs reading a text
// know the family by its plain name only ("C059").
#include <string>
#include <string_view>

// The family without a foundry mark; a name without one as it is.
std::string plainFamilyName(std::string_view family);
